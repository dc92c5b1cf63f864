/*
 * Binds each output file name to the function that draws it and its JPEG quality, so pictures can
 * be made by walking one table.
 */
#include "pictures.h"

namespace {
// PictureSpec::make takes no arguments, so each wrapper fixes one index; file numbers run one
// ahead, b1.jpg using index 0.
Image slide1() { return makeSlide(0); }
Image slide2() { return makeSlide(1); }
Image slide3() { return makeSlide(2); }
Image slide4() { return makeSlide(3); }
Image slide5() { return makeSlide(4); }
// Index 5 ends the series; another slide needs its own wrapper and row, and the bound 17 raised
// here and in the header.
Image slide6() { return makeSlide(5); }
}  // namespace

// Alpha pictures are written at the highest quality: their zeros and the core's 255 must survive.
const PictureSpec pictureSpecs[17] = {
    {"title.jpg", makeTitle, 94},          {"darkener.jpg", makeDarkener, 90},
    {"spiral2.jpg", makeSpiral, 94},       {"b1.jpg", slide1, 92},
    {"b2.jpg", slide2, 92},                {"b3.jpg", slide3, 92},
    {"b4.jpg", slide4, 92},                {"b5.jpg", slide5, 92},
    {"b6.jpg", slide6, 92},                {"corona.jpg", makeCorona, 92},
    {"magflow.jpg", makeMagflow, 92},      {"dustalpha.jpg", makeDustSphere, 92},
    {"dustdiskm.jpg", makeDustDisk, 90},   {"quen_04c.jpg", makeQuenColour, 94},
    {"quen_05a.jpg", makeQuenAlpha, 100},  {"dustcolor.jpg", makeDustColour, 95},
    {"dustalpha2.jpg", makeDustAlpha, 100},
};

// The production's pictures: one pure function per picture, grouped by family in pic_*.cpp.
//
// One visual language for all of them: bright light on black, cold cyan and violet with red
// accents, the tunnel's dust. Pictures that the timeline adds on top of the frame (title, slides,
// spiral, tube textures) are pure black wherever nothing is drawn.
#pragma once
#include "image.h"

// title.jpg, 1024 × 512: "VORN", designed for being shown at about 1.55 : 1.
Image makeTitle();
// darkener.jpg, 256 × 256: a vignette.
Image makeDarkener();
// spiral2.jpg, 512 × 512: many arms, black well inside the edges (it turns and repeats).
Image makeSpiral();
// b1.jpg … b6.jpg (index 0 … 5), 512 × 256: one series of bold white compositions.
Image makeSlide(int index);
// corona.jpg and magflow.jpg, 256 × 256, seamless both ways; u runs along the tube.
Image makeCorona();
Image makeMagflow();
// dustdiskm.jpg, 512 × 256, seamless around (u): the dust on the shell around the viewer.
Image makeDustDisk();
// dustalpha.jpg, 256 × 256: the cubes' sphere-mapped base, a mirror ball of the tunnel.
Image makeDustSphere();
// quen_04c.jpg / quen_05a.jpg, 256 × 256: a flare and its alpha.
Image makeQuenColour();
Image makeQuenAlpha();
// dustcolor.jpg / dustalpha2.jpg, 256 × 256: the particle sprite.
Image makeDustColour();
Image makeDustAlpha();

// Alpha (0 … 255) of the dust sprite at distance r from its centre, r in picture widths: 255 in
// the core (r <= 0.10), a faint halo of at most 38 that reaches 0 at dustHaloEnd, 0 beyond. The
// halo ends short of 0.45 so that no 8 × 8 JPEG block holding a pixel at r >= 0.45 holds a
// non-zero one: such blocks decode to exact zeros.
constexpr float dustHaloEnd = 0.405f;
float dustAlphaProfile(float r);

struct PictureSpec {
  const char* file;
  Image (*make)();
  int quality;
};
// The 17 pictures in the precalc's order, with the JPEG quality each is written with.
extern const PictureSpec pictureSpecs[17];

// The setup dialog's picture, carried inside the program as the dialog's resource: the bytes of
// resources/dialog.bmp (made by tools/dialogpic), so no file has to be found at run time.
#include "platform/sdl/dialog_picture.h"

asm(".section .rodata\n"
    ".balign 16\n"
    ".global vornDialogPictureStart\n"
    ".hidden vornDialogPictureStart\n"
    ".global vornDialogPictureEnd\n"
    ".hidden vornDialogPictureEnd\n"
    "vornDialogPictureStart:\n"
    ".incbin \"" VORN_SOURCE_DIR "/resources/dialog.bmp\"\n"
    "vornDialogPictureEnd:\n"
    ".previous\n");

extern "C" const unsigned char vornDialogPictureStart[];
extern "C" const unsigned char vornDialogPictureEnd[];

const unsigned char* platformDialogPicture(unsigned* size) {
  *size = static_cast<unsigned>(vornDialogPictureEnd - vornDialogPictureStart);
  return vornDialogPictureStart;
}

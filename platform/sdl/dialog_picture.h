// The setup dialog's picture: a 320 x 160, 24-bit BMP built into the program.
#pragma once

const unsigned char* platformDialogPicture(unsigned* size);

/* Shared by the example hosts: the test picture and a BMP writer. */
#ifndef ZOF_EXAMPLE_PICTURE_H
#define ZOF_EXAMPLE_PICTURE_H

#include "TovakZofHU.h"

enum { kPictureWidth = 320, kPictureHeight = 240 };

/* A new 8U, 3-channel (B G R, pixel order) image of the picture's size,
 * allocated; null on failure. */
ZofImage *pictureCreate(void);
/* The same for an image of width x height pixels. */
ZofImage *pictureCreateSized(int width, int height);
/* Draws the test picture (a colour gradient with a white box, a dark disk,
 * thin bars and a diagonal line) into an image made by pictureCreate. */
void pictureDraw(ZofImage *image);
/* Writes an 8U image of 1 channel (grey) or 3 channels in pixel order (B G R)
 * as an uncompressed 24-bit BMP file folder/name and prints its path; 1 on
 * success, 0 on failure. */
int pictureWriteBmp(const char *folder, const char *name, const ZofImage *image);

#endif

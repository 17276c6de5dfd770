// The bitwise XOR of an image with a constant, for the library's own use (not
// exported).
#ifndef ZOF_CORE_ZOFXORS_H
#define ZOF_CORE_ZOFXORS_H

#include "TovakZofHU.h"

// dstImage = srcImage XOR value cut to the sample width (1-bit: bit 0 of
// value) over the common region and processed channels, only where the
// combined mask is set.  0 when done, else the status of the one report made
// (also left as the thread's status).
int zofXorS(ZofImage *srcImage, ZofImage *dstImage, int value);

#endif

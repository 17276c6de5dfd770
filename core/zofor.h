// The bitwise OR of two images, for the library's own use (not exported).
#ifndef ZOF_CORE_ZOFOR_H
#define ZOF_CORE_ZOFOR_H

#include "TovakZofHU.h"

// dstImage = srcImageA OR srcImageB over the common region and processed
// channels, only where the combined mask is set.  0 when done, else the
// status of the one report made (also left as the thread's status).
int zofOr(ZofImage *srcImageA, ZofImage *srcImageB, ZofImage *dstImage);

#endif

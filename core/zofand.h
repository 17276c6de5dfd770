// The bitwise AND of two images, for the library's own use (not exported).
#ifndef ZOF_CORE_ZOFAND_H
#define ZOF_CORE_ZOFAND_H

#include "TovakZofHU.h"

// dstImage = srcImageA AND srcImageB over the common region and processed
// channels, only where the combined mask is set.  0 when done, else the
// status of the one report made (also left as the thread's status).
int zofAnd(ZofImage *srcImageA, ZofImage *srcImageB, ZofImage *dstImage);

#endif

// The header validator.
#ifndef ZOF_CORE_OWNVALID_H
#define ZOF_CORE_OWNVALID_H

#include "TovakZofHU.h"

// Whether `depth` is one of the seven depth codes.
bool ownIsDepthCode(unsigned depth);

// 0 when the header, its mask chain, tile info and ROI are usable; otherwise
// the first failing status, which is also stored as the thread's status.
int ownCheckImage(const ZofImage *image);

#endif

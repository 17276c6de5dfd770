#include "filters/zofcnv2d.h"

int ownConvExactRows8u(const void *, int, int, void *, int, int, int, const ZofKernelSet *)
{
    return -1;
}

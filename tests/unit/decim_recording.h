// A decimation kernel that records what a driver hands it, piece by piece,
// and advances the positions as the real kernels do.
#ifndef ZOF_TESTS_DECIM_RECORDING_H
#define ZOF_TESTS_DECIM_RECORDING_H

#include <ostream>
#include <vector>

#include "geometry/owndecim.h"

namespace {

struct Piece {
    long long cols, rows, srcCols, srcRows;
    float x, y;
    bool operator==(const Piece &o) const
    {
        return cols == o.cols && rows == o.rows && srcCols == o.srcCols && srcRows == o.srcRows && x == o.x &&
               y == o.y;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Piece &p)
{
    return os << "{" << p.cols << " x " << p.rows << " from " << p.srcCols << " x " << p.srcRows << " at " << p.x
              << ", " << p.y << "}";
}

// The pieces recordingKernel saw since the test cleared them.
std::vector<Piece> g_pieces;

ZOF_DECIMATE_KERNEL(recordingKernel)
{
    (void)src, (void)dst, (void)dstChanStep, (void)dstChanEnd, (void)srcChanStep;
    const long long cols = dstRowLen / dstPixelStep, rows = dstRowsEnd / dstRowStep;
    g_pieces.push_back({cols, rows, srcRowLen / srcPixelStep, srcRowsEnd / srcRowStep, *xPos, *yPos});
    *xPos = static_cast<float>(*xPos + cols * static_cast<double>(xScale));
    *yPos = static_cast<float>(*yPos + rows * static_cast<double>(yScale));
    return 1;
}

} // namespace

#endif

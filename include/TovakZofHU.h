/*
 * TovakZofHU: image-processing library with a C interface.
 *
 * One header for hosts.  Every export and both callback types use the
 * ZOF_STDCALL calling convention (__stdcall on 32-bit Windows, the platform's
 * default elsewhere) and are exported under their plain names.
 *
 * == Records and sample layout ==
 * A ZofImage describes one image.  Row y starts at imageData + y * widthStep.
 * Pixel order (dataOrder 0): sample c of pixel x lies (x * nChannels + c)
 * samples into the row.  Plane order (dataOrder 1): plane c starts
 * c * height * widthStep bytes after imageData.  1-bit images have one channel
 * and hold 8 pixels per byte, most significant bit first.
 * Row rule: bitsPerRow = width * bits * (planar ? 1 : nChannels); widthStep is
 * bitsPerRow rounded up to whole align-byte units, divided by 8; imageSize is
 * widthStep * height (times nChannels in plane order).  Hosts may describe rows
 * with more bytes than the rule gives, and widthStep need not be a multiple
 * of the sample size: rows are addressed in bytes.  A size the rule gives
 * beyond 2^31 - 1 saturates at 2^31 - 1 in the new header, whose pixels
 * zofAllocateImage then refuses.
 * The library reads and writes the rows a header describes and does not
 * check them against the memory behind it: a widthStep below the bytes of a
 * row, an imageSize below what the rows need, or a tile block smaller than
 * tileHeight rows of the tile's row bytes (the row rule applied to tileWidth)
 * is the host's error.
 *
 * == ROIs and channels of interest ==
 * ZofROI.coi 0 selects every channel but the alpha channel (the alpha channel,
 * when present, is always the last one); k selects channel k counted from 1.
 * No ROI means the whole image.  A ROI may reach beyond its image: pixel-wise
 * operations clip it and work on the largest rectangle common to their
 * images' ROIs and masks, anchored at each image's own ROI origin.
 *
 * == Masks ==
 * ZofImage.mask is an untiled 1-bit image; where its bit is set, masked
 * operations write the pixel.  A mask may have a mask of its own, to any
 * depth: the validator checks each by the same rules, and a fault k masks
 * down is reported as its status less 100 * k.  A mask already met on the
 * chain (an image that is its own mask, masks that point at each other) ends
 * the chain.
 *
 * == Tiles and the callback protocol ==
 * A tiled image has tileInfo set and imageData null.  The library asks for a
 * tile with callBack(image, xIndex, yIndex, ZOF_TILE_READ or ZOF_TILE_WRITE);
 * the host leaves the tile's pixels at tileInfo->tileData (null: not
 * delivered).  ZOF_TILE_RELEASE hands the tile back; before it the library puts
 * the tile's pointer back into tileData.  Indices count tiles from the image's
 * first pixel.  A tiled image must not be used by two calls at once.
 *
 * == Ownership ==
 * The host owns every header, ROI, mask, tile info record and pixel block it
 * creates or passes in; the library releases one only through zofDeallocate.
 * zofDeallocate releases, in this order and each when its flag is set, the
 * ROI, the mask image (with its pixels, ROI and tile info, but not its own
 * mask), the tile info, the pixel data (only a block that zofAllocateImage or
 * zofAllocateImageFP made) and the header, and sets each released field to
 * null.  A block an image shares with its mask is released once, as part of
 * the image; an image that is its own mask is released as the image.
 * The library makes no tile info records.  A record that the host hands over
 * for release (ZOF_FREE_TILE, ZOF_FREE_ALL) must be a block of the library's
 * allocator: obtain it with zofCreateROI, whose block is large enough for a
 * ZofTileInfo on every platform, and fill it in:
 *     ZofTileInfo *tile = (ZofTileInfo *)zofCreateROI(0, 0, 0, 0, 0);
 * Release a host's own record yourself and leave ZOF_FREE_TILE out.
 *
 * == Errors and threads ==
 * Each thread has its own error status, mode and handler.  Every failure is
 * passed to the thread's handler as (status, function, message, module, line)
 * and, except for -1 and -8, stored as the thread's status.  The status is
 * sticky: while it is negative, operations that test it do nothing beyond
 * their checks; clear it with zofSetErrStatus(0).  In ZOF_ErrorModeLeaf the
 * default handler ends the process with exit code 1; in any other mode it
 * returns the status.  zofGuiBoxReport shows each report in a message box.
 *
 * == Fixed filters ==
 * zofFixedFilter(src, dst, type) writes, over the common region of both
 * images' ROIs and masks, each output pixel from the 3x3 or 5x5 window of
 * source pixels around it; windows reaching outside the source image take
 * its border modes, and pixels outside the source ROI but inside the image
 * are read as they are.  Source and destination must be different images:
 * two headers over the same pixels give undefined results.  Both need the
 * same depth, channel count and alpha channel, and the same data order
 * (except 1U).  Channels: a destination channel of interest is filtered from
 * the source's (channel 1 when the source has none); otherwise every channel
 * but the alpha channel, which is never written.  Only pixels whose mask bits
 * are set (both masks, when both images have one) are written.
 *   Weights (rows top to bottom as in memory, columns left to right):
 *   PREWITT_X every row [1 0 -1]; PREWITT_Y rows [-1 -1 -1], [0 0 0], [1 1 1];
 *   SOBEL_X [1 0 -1], [2 0 -2], [1 0 -1]; SOBEL_Y [-1 -2 -1], [0 0 0],
 *   [1 2 1]; LAPLACE_3X3 and HIPASS_3X3 centre 8, neighbours -1;
 *   LAPLACE_5X5 [-1 -3 -4 -3 -1], [-3 0 6 0 -3], [-4 6 20 6 -4], then rows 1
 *   and 0 again; GAUSS_3X3 [1 2 1] x [1 2 1] / 16; GAUSS_5X5 [2 7 12 7 2],
 *   [7 31 52 31 7], [12 52 127 52 12], rows 1 and 0, / 571; HIPASS_5X5 centre
 *   24, neighbours -1; SHARPEN_3X3 centre 16, neighbours -1, / 8.
 *   8U to 16S: exact sums saturated to the depth, /16 and /8 rounded to
 *   nearest with ties to even; GAUSS_5X5 with single-precision weights
 *   k / 571, rounded and saturated.  32S: the same weights in single-precision
 *   rows (exact up to 2^24), rounded to nearest and saturated.  32F: single
 *   precision, never rounded to integers or clamped.  1U: set where the sum
 *   is >= 1 (derivatives), > 0 (LAPLACE_5X5), > 7 (GAUSS_3X3), > 285
 *   (GAUSS_5X5), or where the centre is set and some window pixel is clear
 *   (LAPLACE_3X3, HIPASS_3X3, HIPASS_5X5); SHARPEN_3X3 on 1U is zofCopy.
 *   The 32S and 32F HIPASS_5X5 keeps running single-precision sums whose start
 *   follows the pieces the work is cut into (tiles, masks, border strips), so
 *   inexact data may differ in the last bits between such layouts.
 *   Results: 0; the validator's status (-9 ...); -5 for the same image; -17,
 *   -15, -18 or -1 after a -5 report of differing depth, channels, alpha or
 *   data order; -24 when the images give different channel counts; -5 for an
 *   unknown type; a status pending from an earlier call, with nothing done;
 *   -2 when a destination tile is not delivered (tiles before it written and
 *   released); -4 when memory or a source tile cannot be had (what was
 *   written before stays).  Images without a channel to filter (only an alpha
 *   channel) give 0 with nothing done, whatever the type.  The caller's
 *   floating-point control word is kept; once the images have been filtered
 *   (whatever the result) the floating-point exception flags are cleared,
 *   while the calls that end before (refusals, a pending status, no channel,
 *   the 1U copy) leave them as they were.
 *
 * == Morphology ==
 * zofErode, zofDilate, zofOpen and zofClose take 1U, 8U or 16U images of one
 * depth, data order and origin, with as many processed channels each.  The
 * window is the (2 nIterations + 1) square centred on each output pixel
 * (nIterations at least 1; nothing is repeated).  The source is seen as its
 * common rectangle (the ROIs clipped to their images; a mask limits the size,
 * not the position) and a one-pixel frame around it: frame pixels inside the
 * image are image pixels, outside it they come from the border mode of the
 * side concerned (corners follow the top or bottom side; modes are read AND 3;
 * a 1U constant sets the bit when not 0, 8U and 16U constants give their low
 * 8 or 16 bits; clamp and mirror give the nearest edge pixel, periodic the
 * pixel of the opposite edge).  Beyond the frame the frame repeats, so
 * pixels further out never matter.  The second
 * stage of an opening or closing sees the first stage's results inside the
 * rectangle and the source's frame around it.  Results go to the
 * destination's rectangle from its own ROI origin, only where both images'
 * masks (each read from its own ROI origin) are set; a source channel of
 * interest goes to the destination's; without one the alpha channel is
 * neither read nor written.  Source and destination may be the same header.
 * Each call first clears the thread's status.  Failures: the checks' reports
 * (nothing written); -4 "Allocation failure" when work memory cannot be had
 * (nothing written); -2 "Error get tile to read" or "Error get tile to write"
 * when the callback delivers no tile (it is still released; the walk ends and
 * the rows stored before stay).
 *
 * == Convolution ==
 * zofConvolve2D (every depth but 32F, integer kernels) and zofConvolve2DFP
 * (32F, float kernels) convolve the source with 1 to 10 kernel records and
 * combine the responses by ZOF_COMBINE_SUM, _SUM_SQUARES, _ROOT_SUM_SQUARES,
 * _MAX or _MIN (tested only for several kernels; one kernel squares its
 * response for 1 and takes its magnitude for 2, unless it has a shift).
 * Source and destination have the same depth and data order and process the
 * same number of channels; the alpha channel is read but never written.
 * Output (x, y) = sum of given weight (c, r) x source
 * (x + anchorX - c, y + anchorY - r); beyond the source's edges its border
 * modes apply, constants saturated to its depth first.  Samples become
 * single-precision floats (32S to the nearest float); products and sums are
 * formed in double precision, rounded to single precision at each write.  An
 * integer kernel's response is rounded to the nearest integer (ties to even),
 * saturated to 32 bits and shifted right arithmetically by shiftRight AND 31;
 * results are stored rounded to nearest with ties to even and saturated (a
 * NaN to the bound of its sign); 1U results are 1 above 0.5.  These integer
 * roundings do not depend on the caller's rounding mode; the float
 * arithmetic runs in it.  Pixels outside the destination's mask are not
 * written; with masks on both images the two are ANDed.  In place (the same
 * header as source and destination) gives the result of a separate
 * destination; two headers over the same pixels do not.  Tiled images of
 * either side are read and written through their callbacks.
 *
 * == Warp ==
 * zofShear and zofRotate map the source ROI (clipped to its image) by a 2 x 3
 * matrix and fill exactly the destination pixels of the destination ROI whose
 * centres lie inside the mapped quadrangle (within 1e-14); every other
 * destination pixel keeps its value, and the masks are not used.  Each pixel
 * takes the source position of the inverse mapping, advanced by one addition
 * per pixel and row, by nearest neighbour (ZOF_INTER_NN), linear or cubic
 * (Lagrange through four nodes) interpolation; linear and cubic windows may
 * read up to two pixels past the ROI but never past the image.  1-bit
 * sources, and sources one pixel wide or high, use nearest neighbour; cubic
 * on a source under 4 pixels wide or high becomes linear.  Adding
 * ZOF_EDGE_SMOOTHING blends the pixels just outside the slanted edges with
 * their inner neighbours afterwards.  Source and destination must differ and
 * have the same depth (not signed) and origin; tiled images are walked tile
 * by tile.  zofRotate by exactly 90, 180 or 270 degrees with whole shifts on
 * untiled images copies the samples unchanged instead.  Angles are reduced
 * to [0, 360) and turned into the matrix with the library's own sine and
 * cosine, so every build gives the same matrix.
 *
 * == Remap through coordinate maps ==
 * zofRemap(src, xMap, yMap, dst, interpolate) sets dst(j, i) =
 * src(xMap(j, i), yMap(j, i)) for the pixels of a region W x H, the smallest
 * width and height of the ROIs of dst, xMap and yMap (each clipped to its
 * image); each of the three regions starts at its own ROI origin, and dst
 * pixels outside the region are never touched.  The maps are ZOF_DEPTH_32F
 * images of one channel without alpha.  Their samples are positions in
 * source image coordinates (pixel centres at whole numbers), not relative
 * to the source ROI: the source ROI, clipped to the image, only filters
 * them.  A position is used when x0 <= x <= x1 and y0 <= y <= y1 for the
 * ROI's inclusive bounds; any other (NaN, infinite, outside) leaves its
 * destination pixel as it was, and is no error.  Positions are the floats
 * widened to double and every formula is evaluated in double precision in
 * the caller's rounding mode, conversions to int truncating:
 *   ZOF_INTER_NN      the pixel at (trunc(x + 0.5), trunc(y + 0.5)).
 *   ZOF_INTER_LINEAR  ix = trunc(x + 1e-7), fx = x - ix, at the ROI's last
 *                     column ix = x1 - 1 and fx = 1 (rows alike); the four
 *                     samples are blended along x, then y; 8U and 16U store
 *                     trunc(v + 0.5).  Only samples inside the ROI are read;
 *                     a ROI one column (row) wide gives that column's (row's)
 *                     samples.
 *   ZOF_INTER_CUBIC   Lagrange interpolation through the 4 x 4 block around
 *                     the position, moved inside the source IMAGE at its
 *                     edges: it may read up to two pixels beyond the ROI.
 *                     8U and 16U values are clamped (NaN stores the maximum).
 * 32F results are rounded to float without a clamp.  A 1U source, or a source
 * image 1 pixel wide or high, is remapped by nearest neighbour whatever was
 * asked; cubic on a source image less than 4 pixels wide or high becomes
 * linear.  ZOF_EDGE_SMOOTHING may be added and does nothing.  Depths and
 * origins must match and the depth be unsigned; data orders must match
 * unless both images have one channel.  The channel of interest and alpha
 * rule apply to source and destination, whose processed channel counts must
 * agree.  Mask images are ignored.  The source and destination must be
 * different headers, and their pixels should not overlap (nor those of a
 * map and the destination): the result is then unspecified.  A tiled
 * destination is written tile by tile, one band of the region per tile
 * (bands of 128 x 128 when only a source or map is tiled); a tiled source is
 * read whole once.  Failures in one band leave the bands before it written.
 *
 * == Resize by zoom ==
 * zofResize scales the source ROI by xDst / xSrc across and yDst / ySrc down.
 * The zoom (ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC) writes an output
 * rectangle at the destination ROI's origin: the destination ROI cut to its
 * image and to its mask's ROI, and to the source ROI's extent over the ratio
 * (at least one pixel); within it only the processed channels (the coi, or
 * every channel but the alpha channel; both images must process as many),
 * and only where the destination mask and the source mask, zoomed by nearest
 * neighbour alike, allow.  Output pixel j samples source position j x step
 * from the ROI origin, the step spreading the full output extent (the stored
 * ROI size over the ratio) from the ROI's first to its last pixel; nearest
 * neighbour steps by the ratio itself where one number divides the other and
 * starts half a pixel in otherwise, and takes the nearest pixel on the image
 * for positions past it.  Linear and cubic are separable: each source row is
 * interpolated across into single-precision values, then rows are blended in
 * double precision and stored as trunc(v + 1e-7) (linear: no clamp; cubic:
 * clamped to the depth; 32F: rounded, unclamped).  They may read one pixel
 * (linear) or two (cubic) past the ROI but never past the image: at the
 * image's edges the stencil moves inside.  1-bit sources and images under 2
 * pixels wide or high use nearest neighbour; cubic under 4 becomes linear.
 * Depths 1U, 8U, 16U, 32F; one depth and data order for both; not in place.
 * With tiles, each destination tile (or, for an untiled destination, each
 * 64 x 64 block) is one block whose positions are recomputed from its offset:
 * where the step is not an exact binary fraction a fraction may differ from
 * the untiled zoom's in its last bit.  During a tiled zoom the ROI pointers of
 * the source or destination and of their masks, and an untiled destination's
 * tileInfo, point at the call's own records and are restored before it
 * returns.  A zoom or a super-sampling reduction (below; an enlargement
 * with ZOF_INTER_SUPER is refused with -5) that leaves the status negative
 * adds a -1 report under "zofResize".
 *
 * == Reduction by super-sampling ==
 * zofResize with ZOF_INTER_SUPER reduces only (xDst <= xSrc, yDst <= ySrc).
 * It writes min(destination ROI, source ROI x xDst / xSrc) columns and the
 * like rows at the destination ROI's top-left corner, both ROIs cut at their
 * images; the rest keeps its values, and the masks are not used.  Each pixel
 * is the mean of the source pixels under its cell, xSrc / xDst by ySrc / yDst
 * source pixels (single precision), the pixels cut by the cell's edges
 * weighted by the part they cover, an edge within 0.0001 of a pixel edge
 * taken as on it: 8U and 16U round half up and saturate, 32F keeps the mean,
 * 1U writes the majority (ties set).  Cells may read source pixels right of
 * and below the ROI, never past the image.  Without channels of interest the
 * smaller channel count of the two images is processed, alpha channels
 * included.  Source and destination must differ and have the same depth (1U,
 * 8U, 16U or 32F), data order and origin.  A source image under 4 pixels wide
 * or high, a ROI too small for one output pixel, or a tiled source whose
 * tiles are smaller than a cell is sampled instead: column
 * trunc(0.5 + j x xSrc / xDst) on an axis whose ratio is not whole, j x xSrc /
 * xDst on one whose ratio is.  A tiled source is read with ZOF_TILE_READ, a
 * tile in place where a piece lies inside it and the tiles it touches copied
 * where it does not; a tiled destination is written tile by tile.  1:1 is a
 * copy.
 *
 * == RGB and HLS ==
 * zofRGB2HLS and zofHLS2RGB take whole images (no ROI), both untiled or
 * either tiled, of one depth (8U, 16U or 32S), data order and origin.  The
 * RGB side is labelled "RGB" with channelSeq "RGB" or "BGR" (red first or
 * blue first); the HLS side holds H, L and S in channels 0, 1, 2: H is the hue
 * in degrees x FULL / 360, L = (max + min) / 2 and S the saturation x FULL,
 * FULL being 255, 65535 or 2^32 - 1 (32S samples count from -2^31).  The
 * destination has 3 channels; a source may have more (they are skipped).
 * Values are computed in double precision in the caller's rounding mode and
 * truncated toward zero; the round trip is exact only for greys.  zofRGB2HLS
 * relabels the destination "HLS" before it looks at the depth, and may run in
 * place.  Untiled images are converted over their common top-left part; with
 * either image tiled, each destination tile is filled from the source pixels
 * under it, border-extended by the source's border modes.
 *
 * == DIB import ==
 * zofTranslateDIB reads a packed DIB at any address: a 40-byte
 * BITMAPINFOHEADER (little-endian fields), then its colour table (for 16-
 * and 32-bit BI_BITFIELDS bitmaps three mask words first), then the rows.
 * The host's duty: the memory holds 40 + 4 x (table words: biClrUsed, or
 * 2^bits for 1, 4 and 8 bits when it is 0, plus 3 for bit fields) bytes, then
 * |biHeight| rows of the padded row size, or for RLE8 / RLE4 biSizeImage
 * bytes of stream (the whole stream, up to its end of bitmap, when
 * biSizeImage is 0); nothing beyond is read.  24-bit, 32-bit BI_RGB,
 * black-and-white 1-bit and 256-grey 8-bit bitmaps are shared: the image
 * points at the DIB's rows (imageDataBase null, origin bottom-left for a
 * positive biHeight), so the DIB must outlive it and zofDeallocate leaves
 * its memory alone.  Every other bitmap is converted into a new planar 8U
 * image (1 grey, 3 "BGR" or 4 "BGRA" planes, channel 0 blue, align 32),
 * zero-filled before the conversion; palette indexes past the table read as
 * black with alpha 0.  A failed conversion still returns the image.
 *
 * == Determinism ==
 * All arithmetic is IEEE single or double precision as each operation states;
 * the same inputs give the same samples in every build of the library.
 */
#ifndef TOVAKZOFHU_H
#define TOVAKZOFHU_H

#include <stdint.h>

#ifdef _WIN32
#define ZOF_STDCALL __stdcall
#else
#define ZOF_STDCALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes ---- */
#define ZOF_STS_OK                   0
#define ZOF_STS_BACKTRACE           -1
#define ZOF_STS_FAILURE             -2
#define ZOF_STS_INTERNAL            -3
#define ZOF_STS_NO_MEMORY           -4
#define ZOF_STS_BAD_ARGUMENT        -5
#define ZOF_STS_UNSUPPORTED         -6
#define ZOF_STS_NOT_CONVERGED       -7
#define ZOF_STS_AUTOTRACE           -8
#define ZOF_STS_NULL_HEADER         -9
#define ZOF_STS_IMAGE_SIZE         -10
#define ZOF_STS_ROI_OFFSET         -11
#define ZOF_STS_DATA_POINTER       -12
#define ZOF_STS_WIDTH_STEP         -13
#define ZOF_STS_COLOR_MODEL        -14
#define ZOF_STS_CHANNELS           -15
#define ZOF_STS_CHANNELS_1U        -16
#define ZOF_STS_DEPTH              -17
#define ZOF_STS_ALPHA              -18
#define ZOF_STS_DATA_ORDER         -19
#define ZOF_STS_ORIGIN             -20
#define ZOF_STS_ALIGN              -21
#define ZOF_STS_CALLBACK           -22
#define ZOF_STS_TILE_SIZE          -23
#define ZOF_STS_COI                -24
#define ZOF_STS_ROI_SIZE           -25
#define ZOF_STS_MASK_TILED         -26
#define ZOF_STS_NULL_POINTER       -27
#define ZOF_STS_VECTOR_LENGTH      -28
#define ZOF_STS_FILTER_CONTENT     -29
#define ZOF_STS_KERNEL_CONTENT     -30
#define ZOF_STS_FILTER_OFFSET      -31
#define ZOF_STS_MASK_IMAGE_SIZE   -110
#define ZOF_STS_MASK_ROI_OFFSET   -111
#define ZOF_STS_MASK_DATA_POINTER -112
#define ZOF_STS_MASK_WIDTH_STEP   -113
#define ZOF_STS_MASK_COLOR_MODEL  -114
#define ZOF_STS_MASK_CHANNELS     -115
#define ZOF_STS_MASK_CHANNELS_1U  -116
#define ZOF_STS_MASK_DEPTH        -117
#define ZOF_STS_MASK_ALPHA        -118
#define ZOF_STS_MASK_DATA_ORDER   -119
#define ZOF_STS_MASK_ORIGIN       -120
#define ZOF_STS_MASK_ALIGN        -121
#define ZOF_STS_MASK_COI          -124
#define ZOF_STS_MASK_ROI_SIZE     -125

/* ---- error modes ---- */
#define ZOF_ErrorModeLeaf   0
#define ZOF_ErrorModeParent 1
#define ZOF_ErrorModeQuiet  2

/* ---- depths ---- */
#define ZOF_DEPTH_SIGN 0x80000000u
#define ZOF_DEPTH_1U   1u
#define ZOF_DEPTH_8U   8u
#define ZOF_DEPTH_16U  16u
#define ZOF_DEPTH_32F  32u
#define ZOF_DEPTH_8S   (ZOF_DEPTH_SIGN | 8u)
#define ZOF_DEPTH_16S  (ZOF_DEPTH_SIGN | 16u)
#define ZOF_DEPTH_32S  (ZOF_DEPTH_SIGN | 32u)

/* ---- data order and origin ---- */
#define ZOF_ORDER_INTERLEAVED   0
#define ZOF_ORDER_PLANAR        1
#define ZOF_ORIGIN_TOP_LEFT     0
#define ZOF_ORIGIN_BOTTOM_LEFT  1

/* ---- border sides and modes ---- */
#define ZOF_BORDER_SIDE_TOP     1
#define ZOF_BORDER_SIDE_BOTTOM  2
#define ZOF_BORDER_SIDE_LEFT    4
#define ZOF_BORDER_SIDE_RIGHT   8
#define ZOF_BORDER_SIDE_ALL     15
#define ZOF_BORDER_CONST        0
#define ZOF_BORDER_CLAMP        1
#define ZOF_BORDER_MIRROR       2
#define ZOF_BORDER_PERIODIC     3

/* ---- tile modes ---- */
#define ZOF_TILE_READ     1
#define ZOF_TILE_WRITE    2
#define ZOF_TILE_RELEASE  4

/* ---- interpolation ---- */
#define ZOF_INTER_NN          0
#define ZOF_INTER_LINEAR      1
#define ZOF_INTER_CUBIC       2
#define ZOF_INTER_SUPER       3
#define ZOF_EDGE_SMOOTHING    0x10

/* ---- deallocation flags ---- */
#define ZOF_FREE_HEADER  1
#define ZOF_FREE_DATA    2
#define ZOF_FREE_ROI     4
#define ZOF_FREE_TILE    8
#define ZOF_FREE_MASK    16
#define ZOF_FREE_ALL     31

/* ---- records ---- */
typedef struct ZofROI {
    int coi;      /* 0: all channels but alpha; k: channel k counted from 1 */
    int offsetX;
    int offsetY;
    int width;
    int height;
} ZofROI;

struct ZofImage;

typedef void (ZOF_STDCALL *ZofTileCallback)(const struct ZofImage *image,
                                            int xIndex, int yIndex, int mode);

typedef struct ZofTileInfo {
    ZofTileCallback callBack;
    intptr_t tileId;   /* the host's value, never read */
    void *tileData;    /* where the host leaves a requested tile */
    int tileWidth;     /* positive, divisible by 8 */
    int tileHeight;
} ZofTileInfo;

typedef struct ZofImage {
    int headerSize;
    int headerId;
    int nChannels;
    int alphaChannel;
    unsigned depth;
    char colorModel[4];
    char channelSeq[4];
    int dataOrder;
    int origin;
    int align;
    int width;
    int height;
    ZofROI *roi;
    struct ZofImage *mask;
    intptr_t imageTag;
    ZofTileInfo *tileInfo;
    int imageSize;
    char *imageData;
    int widthStep;
    int borderModes[4];
    int borderConsts[4];
    char *imageDataBase;
} ZofImage;

typedef int (ZOF_STDCALL *ZofErrorHandler)(int status, const char *funcName,
                                           const char *context,
                                           const char *file, int line);

/* ---- error control ---- */
void ZOF_STDCALL zofSetErrStatus(int status);
void ZOF_STDCALL zofSetErrMode(int mode);
ZofErrorHandler ZOF_STDCALL zofRedirectError(ZofErrorHandler handler);
int ZOF_STDCALL zofGuiBoxReport(int status, const char *funcName,
                                const char *context, const char *file,
                                int line);

/* ---- images and ROIs ---- */
/* A new header without pixel data, or null. */
ZofImage *ZOF_STDCALL zofCreateImageHeader(int nChannels, int alphaChannel, int depth,
                                           const char *colorModel, const char *channelSeq,
                                           int dataOrder, int origin, int align, int width,
                                           int height, ZofROI *roi, ZofImage *mask,
                                           intptr_t imageTag, ZofTileInfo *tileInfo);
/* Pixel data for an untiled header without any (every depth but 32F). */
void ZOF_STDCALL zofAllocateImage(ZofImage *image, int doFill, int fillValue);
/* The same for 32F headers. */
void ZOF_STDCALL zofAllocateImageFP(ZofImage *image, int doFill, float fillValue);
/* Releases the parts named by flags (ZOF_FREE_...). */
void ZOF_STDCALL zofDeallocate(ZofImage *image, int flags);
ZofROI *ZOF_STDCALL zofCreateROI(int coi, int offsetX, int offsetY, int width, int height);
/* Releases a ROI, or any block of the library's aligned allocator. */
void ZOF_STDCALL zofDeleteROI(ZofROI *roi);
ZofImage *ZOF_STDCALL zofCloneImage(ZofImage *image);
void ZOF_STDCALL zofSetBorderMode(ZofImage *image, int mode, int border, int constVal);

/* ---- data exchange ---- */
void ZOF_STDCALL zofCopy(ZofImage *srcImage, ZofImage *dstImage);
void ZOF_STDCALL zofSetFP(ZofImage *image, float fillValue);

/* ---- filters ---- */
void ZOF_STDCALL zofBlur(ZofImage *srcImage, ZofImage *dstImage, int nCols, int nRows,
                         int anchorX, int anchorY);

/* ---- convolution ---- */
/* A kernel record keeps its weights turned by 180 degrees and its anchor
 * moved with them: the weight given for window column c, row r is stored at
 * column nCols - 1 - c, row nRows - 1 - r, and anchorX / anchorY hold
 * nCols - 1 - anchorX and nRows - 1 - anchorY of the anchor given. */
typedef struct ZofConvKernel {
    int nCols;
    int nRows;
    int anchorX;
    int anchorY;
    int *values;    /* nCols x nRows weights, row by row, reversed */
    int shiftRight; /* right shift of each response (by shiftRight AND 31) */
} ZofConvKernel;

typedef struct ZofConvKernelFP {
    int nCols;
    int nRows;
    int anchorX;
    int anchorY;
    float *values;
} ZofConvKernelFP;

/* How the responses of several kernels are combined. */
#define ZOF_COMBINE_SUM               0
#define ZOF_COMBINE_SUM_SQUARES       1
#define ZOF_COMBINE_ROOT_SUM_SQUARES  2
#define ZOF_COMBINE_MAX               3
#define ZOF_COMBINE_MIN               4

/* New records, or null (reported). */
ZofConvKernel *ZOF_STDCALL zofCreateConvKernel(int nCols, int nRows, int anchorX, int anchorY,
                                               const int *values, int shiftRight);
ZofConvKernel *ZOF_STDCALL zofCreateConvKernelChar(int nCols, int nRows, int anchorX, int anchorY,
                                                   const signed char *values, int shiftRight);
ZofConvKernelFP *ZOF_STDCALL zofCreateConvKernelFP(int nCols, int nRows, int anchorX, int anchorY,
                                                   const float *values);
void ZOF_STDCALL zofDeleteConvKernel(ZofConvKernel *kernel);
void ZOF_STDCALL zofDeleteConvKernelFP(ZofConvKernelFP *kernel);
/* dstImage = the combination of srcImage convolved with each of the
 * nKernels (1 to 10) kernels; every depth but 32F. */
void ZOF_STDCALL zofConvolve2D(ZofImage *srcImage, ZofImage *dstImage, ZofConvKernel **kernel,
                               int nKernels, int combineMethod);
/* The same with float kernels, for 32F images. */
void ZOF_STDCALL zofConvolve2DFP(ZofImage *srcImage, ZofImage *dstImage, ZofConvKernelFP **kernel,
                                 int nKernels, int combineMethod);

/* ---- fixed filters ---- */
/* Filter types of zofFixedFilter (3x3 with the output at the window's centre,
 * 5x5 likewise). */
#define ZOF_FIXED_PREWITT_X    0
#define ZOF_FIXED_PREWITT_Y    1
#define ZOF_FIXED_SOBEL_X      2
#define ZOF_FIXED_SOBEL_Y      3
#define ZOF_FIXED_LAPLACE_3X3  4
#define ZOF_FIXED_LAPLACE_5X5  5
#define ZOF_FIXED_GAUSS_3X3    6
#define ZOF_FIXED_GAUSS_5X5    7
#define ZOF_FIXED_HIPASS_3X3   8
#define ZOF_FIXED_HIPASS_5X5   9
#define ZOF_FIXED_SHARPEN_3X3 10
/* Filters the common region of srcImage into dstImage (see "Fixed filters"
 * above); 0, or the negative status of the failure. */
int ZOF_STDCALL zofFixedFilter(ZofImage *srcImage, ZofImage *dstImage, int filterType);

/* ---- morphology ---- */
/* Erosion (minimum; 1U: AND), dilation (maximum; 1U: OR), opening (erosion,
 * then dilation) and closing (dilation, then erosion) over the
 * (2 nIterations + 1) square centred on each output pixel; 1U, 8U and 16U. */
void ZOF_STDCALL zofErode(ZofImage *srcImage, ZofImage *dstImage, int nIterations);
void ZOF_STDCALL zofDilate(ZofImage *srcImage, ZofImage *dstImage, int nIterations);
void ZOF_STDCALL zofOpen(ZofImage *srcImage, ZofImage *dstImage, int nIterations);
void ZOF_STDCALL zofClose(ZofImage *srcImage, ZofImage *dstImage, int nIterations);

/* ---- warp ---- */
/* Affine warp of the source ROI into the destination: source pixel (x, y)
   goes to (x + xShear·y + xShift, yShear·x + y + yShift). */
void ZOF_STDCALL zofShear(ZofImage *srcImage, ZofImage *dstImage, double xShear, double yShear,
                          double xShift, double yShift, int interpolate);
/* Turns the source ROI by angle degrees (counter-clockwise on the screen with
   rows counted downwards), then shifts it: (x, y) goes to
   (c·x + s·y + xShift, -s·x + c·y + yShift). */
void ZOF_STDCALL zofRotate(ZofImage *srcImage, ZofImage *dstImage, double angle, double xShift,
                           double yShift, int interpolate);
/* Adds to *xShift and *yShift (null: skipped) the shift that keeps
   (xCenter, yCenter) in place under zofRotate by the same angle. */
void ZOF_STDCALL zofGetRotateShift(double xCenter, double yCenter, double angle, double *xShift,
                                   double *yShift);

/* ---- remap ---- */
void ZOF_STDCALL zofRemap(ZofImage *srcImage, ZofImage *xMap, ZofImage *yMap, ZofImage *dstImage,
                          int interpolate);

/* ---- resize ---- */
/* Scales the source ROI by xDst / xSrc across and yDst / ySrc down into the
   destination ROI: ZOF_INTER_NN, ZOF_INTER_LINEAR or ZOF_INTER_CUBIC zoom
   (enlarge or reduce), ZOF_INTER_SUPER reduces by area average. */
void ZOF_STDCALL zofResize(ZofImage *srcImage, ZofImage *dstImage, int xDst, int xSrc, int yDst, int ySrc,
                           int interpolate);

/* ---- colour conversion ---- */
/* RGB to HLS: a 3-channel destination of the source's depth, order and origin
 * (8U, 16U or 32S); labelled "HLS" (colorModel and channelSeq). */
void ZOF_STDCALL zofRGB2HLS(ZofImage *srcImage, ZofImage *dstImage);
/* HLS to an RGB destination ("RGB"/"BGR" channel sequence). */
void ZOF_STDCALL zofHLS2RGB(ZofImage *srcImage, ZofImage *dstImage);

/* ---- DIB import ---- */
/* A Windows DIB (BITMAPINFOHEADER, colour table or bit masks, pixel bits) as
 * an image; *cloneData is set to 0 when the image shares the DIB's pixel
 * rows, 1 when it holds its own planar 8U copy.  Null after a report.  The
 * pointer is the host's BITMAPINFOHEADER, taken as const void * so that no
 * system header is needed here. */
ZofImage *ZOF_STDCALL zofTranslateDIB(const void *dib, int *cloneData);

#ifdef __cplusplus
}
#endif

#endif /* TOVAKZOFHU_H */

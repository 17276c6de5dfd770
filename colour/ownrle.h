// Expansion of run-length encoded DIB pixels (BI_RLE8, BI_RLE4).
#ifndef ZOF_COLOUR_OWNRLE_H
#define ZOF_COLOUR_OWNRLE_H

// A new aligned buffer of biHeight rows of the DIB's uncompressed row size,
// zero-filled and then decoded, rows in stored order; null after a report
// (under "zofConvertFromDIB").  With biSizeImage above 0 the stream is read
// for at most that many bytes; with 0 it is read up to its end of bitmap.
// Release the buffer with ownAlignedFree.
unsigned char *ownDecompressRLE(const unsigned char *dib);

#endif

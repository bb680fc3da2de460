#pragma once

#include <QImage>

// The two obscuring filters and the blur behind drop shadows, written for whole screenshots: each
// is separable or a single pass, and shares its rows or columns out to the thread pool.
namespace pelmot::ImageFilters {

// Averages square blocks of `block` pixels. The grid starts at the image's bottom-left corner, so
// a partial row of blocks lies along the top edge and a partial column along the right edge.
// Null when the result cannot be allocated.
QImage pixelated(const QImage& image, int block);

// A Gaussian blur with standard deviation `sigma`, the image extended endlessly at its edges so
// the borders do not darken. Null when the result cannot be allocated.
QImage gaussianBlurred(const QImage& image, double sigma);

// Blurs an 8-bit alpha mask in place, treating everything outside it as transparent.
void blurAlphaMask(QImage& mask, double sigma);

} // namespace pelmot::ImageFilters

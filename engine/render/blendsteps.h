// Mesa's blend of two 8-bit steps a and b, (p + 128 + (p >> 8)) >> 8 with p = a b, written once
// in the common subset of GLSL and C++: the compositor's shaders take its text (T = vec4), and a
// unit test runs the same text as C++ on numbers rounded as a 16-bit float rounds them (mediump
// on phones and tablets). p reaches 65025, beyond what a 16-bit float holds exactly (2048), so
// the product is made from a and b split in sixteens, its parts added up below 1024: every value
// on the way is an integer that mediump holds exactly, and the result is the same in any
// precision.
#pragma once

#define VORN_BLENDED(T)                                        \
  T blended(T a, T b) {                                        \
    T aHigh = floor(a / 16.0), aLow = a - 16.0 * aHigh;        \
    T bHigh = floor(b / 16.0), bLow = b - 16.0 * bHigh;        \
    T middle = aHigh * bLow + aLow * bHigh;                    \
    T middleHigh = floor(middle / 16.0);                       \
    T low = 16.0 * (middle - 16.0 * middleHigh) + aLow * bLow; \
    T lowHigh = floor(low / 256.0);                            \
    T high = aHigh * bHigh + middleHigh + lowHigh;             \
    low -= 256.0 * lowHigh;                                    \
    return high + floor((low + 128.0 + high) / 256.0);         \
  }

#define VORN_BLEND_TEXT(...) #__VA_ARGS__
#define VORN_BLEND_EXPANDED_TEXT(...) VORN_BLEND_TEXT(__VA_ARGS__)
// The GLSL function, one line.
#define VORN_BLENDED_GLSL VORN_BLEND_EXPANDED_TEXT(VORN_BLENDED(vec4)) "\n"

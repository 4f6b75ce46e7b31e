// clock_report.h - time of day in hundredths, the frame rate and its report line
#pragma once

#include "scene/real48.h"

namespace rv {

// The frames drawn so far, which compute_frame_rate turns into the rate, and
// the clock when the first one began.
extern Real48 frame_count;
extern Real48 start_time;

// hour*360000 + minute*6000 + second*100 + hundredths, exact.
Real48 clock_hundredths();

// frame_count := frame_count*100 / (clock_hundredths() - start_time). An
// elapsed time below zero (the run crossed midnight) gets a day added; an
// elapsed time of zero (less than one tick) counts as one hundredth.
void compute_frame_rate();

// Writes frame_rate_message, the 23-character form of frame_count and a line end.
void write_report_line();

// " 1.25000000000000E+0000": sign blank or '-', 15 significant digits, E,
// exponent sign and four digits. out receives 23 characters and a NUL.
void format_real_default(Real48 value, char out[24]);

// The last steps of that form: the 18 decimal digits of the scaled value kept
// to 15, rounded up when the 16th is 5 or more; a carry past the first digit
// gives 1 and fourteen 0 and raises the exponent k by one.
void round_decimal_digits(const char d18[18], char d15[15], int& k);

extern const char FRAME_RATE_MESSAGE[];  // 57 bytes, code page 437

}  // namespace rv

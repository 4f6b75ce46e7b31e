// clock_report.h - time of day in hundredths, the frame rate and its report line
#pragma once

#include "scene/real48.h"

namespace rv {

// hour*360000 + minute*6000 + second*100 + hundredths, exact.
Real48 clock_hundredths();

// frame_count := frame_count*100 / (clock_hundredths() - start_time).
void compute_frame_rate();

// Writes frame_rate_message, the 23-character form of frame_count and a line end.
void write_report_line();

// " 1.25000000000000E+0000": sign blank or '-', 15 significant digits, E,
// exponent sign and four digits. out receives 23 characters and a NUL.
void format_real_default(Real48 value, char out[24]);

extern const char FRAME_RATE_MESSAGE[];  // 57 bytes, code page 437

}  // namespace rv

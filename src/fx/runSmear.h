#pragma once
// The run smears of the pixel-sort step, on the processor: each run of similar pixels takes the
// colour of the pixel where it began, working outwards from the centre line. A new run begins where
// a pixel's brightness (its largest channel, 0..255) differs from the run's first pixel by more
// than the threshold. Both work on RGBA pictures stored top row first.
//
// `picture` is read (and its pixel next to the centre line is overwritten with the centre's colour,
// so that the run going the other way starts from the centre); `sorted` receives the runs and keeps
// every pixel it is not given. Only pixels inside both pictures are read or written.

struct RgbaView {
    unsigned char* data;
    int width;
    int height;
};

// Rows phase, phase + 3, phase + 6, ...: from the centre column rightwards, then leftwards down to
// column 1 (column 0 is never written).
void smearRows(RgbaView picture, RgbaView sorted, int phase, float threshold);
// Columns phase, phase + 2, ...: from the centre row downwards and upwards in steps of three rows,
// each test writing three rows (rows at or past the bottom are skipped; the upward walk stops above
// row 2).
void smearColumns(RgbaView picture, RgbaView sorted, int phase, float threshold);

// The round's time economy: what the clock starts with, what turns cost, what matches pay,
// and how fast it runs. The game (src/gameplay, src/puzgrid, src/gameclock) and the level
// checker (tools/levelcheck, which proves every level can be won in time) both read these,
// so a change to the rules is a change in one place that the checker sees too.
// Values only; no code. The clock counts in units of a tenth of a second.
#pragma once

constexpr int TIME_TICKS_PER_SECOND = 60;
constexpr int TIME_UNITS_PER_SECOND = 10;
constexpr int TIME_TICKS_PER_UNIT = TIME_TICKS_PER_SECOND / TIME_UNITS_PER_SECOND;

constexpr int TIME_START_UNITS = 300;     // 30.0 s at the start of every round
constexpr int TIME_CEILING_UNITS = 480;   // 48.0 s: no reward leaves more

// Costs, in units.
constexpr int TIME_PRESS_COST = -1;           // every fresh press on the board, turning or refused
constexpr int TIME_PRINCESS_TURN_COST = -3;   // on top of the press, when the turning block holds her

// A turn's slide, during which the board takes no other turn while the clock runs on.
constexpr int TIME_SLIDE_TICKS = 15;

// Rewards of one match check, in units.
constexpr int TIME_TWO_COLOURS_REWARD = 2;
constexpr int TIME_SQUARE_REWARD = 2;
constexpr int TIME_TWO_DIRECTIONS_REWARD = 4;
constexpr int TIME_FOUR_OR_MORE_REWARD = 2;
constexpr int TIME_REMOVAL_PER_COMBO = 4;   // each removal pays this times the chain's length...
constexpr int TIME_REMOVAL_BASE = 12;       // ...plus this

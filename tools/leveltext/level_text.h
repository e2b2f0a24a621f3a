// The level maps' text form (assets/levels/NN.txt), read alike by the asset tool, which turns
// it into ./lvl/NN.pcx, and by the level checker, which proves it can be won. Lines starting
// with ';' are comments; then 15 rows of 15 characters from "#.PE" (wall, open, princess,
// exit) with exactly one princess and one exit. An empty line after the last row is allowed.
#pragma once
#include <array>
#include <string>

constexpr int LEVELTEXT_SIZE = 15;
constexpr int LEVELTEXT_CELLS = LEVELTEXT_SIZE * LEVELTEXT_SIZE;

struct LevelText {
    std::array<char, LEVELTEXT_CELLS> cells{};   // row after row, from the top: '#', '.', 'P' or 'E'
    int princess = -1, exit = -1;                 // cell indices, row * 15 + column
    int walls = 0;
};

// Reads the map at `path`. A broken one gives false and a one-line reason in `error`
// (without the path, which the caller adds).
bool LEVELTEXT_read(const std::string& path, LevelText& level, std::string& error);

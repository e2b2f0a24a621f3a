// The level maps' text reader.
#include "level_text.h"

#include <algorithm>
#include <fstream>

namespace {

// A blank line is skipped only once all rows are in; before that it reaches the row check and
// fails there.
bool leveltext_skipped(const std::string& line, int rows_read)
{
    const bool comment = !line.empty() && line[0] == ';';
    return comment || (line.empty() && rows_read == LEVELTEXT_SIZE);
}

bool leveltext_valid_row(const std::string& line)
{
    return static_cast<int>(line.size()) == LEVELTEXT_SIZE && line.find_first_not_of("#.PE") == std::string::npos;
}

int leveltext_count(const LevelText& level, char ch)
{
    return static_cast<int>(std::count(level.cells.begin(), level.cells.end(), ch));
}

int leveltext_find(const LevelText& level, char ch)
{
    // Gives the first match, or the cell count when there is none, so callers check the count
    // first.
    return static_cast<int>(std::find(level.cells.begin(), level.cells.end(), ch) - level.cells.begin());
}

} // namespace

bool LEVELTEXT_read(const std::string& path, LevelText& level, std::string& error)
{
    // Starting afresh leaves princess and exit at -1 on every failure, though cells may hold the
    // rows read so far.
    level = LevelText{};
    std::ifstream in(path);
    if (!in) {
        error = "cannot open";
        return false;
    }
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF files, which would make each row 16 characters long.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (leveltext_skipped(line, rows))
            continue;
        // The row limit also keeps the copy below inside the array. The reported number counts map
        // rows, not comment lines.
        if (rows >= LEVELTEXT_SIZE || !leveltext_valid_row(line)) {
            error = "row " + std::to_string(rows + 1) + " is not 15 characters of #.PE";
            return false;
        }
        std::copy(line.begin(), line.end(), level.cells.begin() + rows * LEVELTEXT_SIZE);
        ++rows;
    }
    if (rows != LEVELTEXT_SIZE) {
        error = "needs 15 rows, not " + std::to_string(rows);
        return false;
    }
    if (leveltext_count(level, 'P') != 1 || leveltext_count(level, 'E') != 1) {
        error = "needs exactly one P and one E";
        return false;
    }
    level.princess = leveltext_find(level, 'P');
    level.exit = leveltext_find(level, 'E');
    level.walls = leveltext_count(level, '#');
    return true;
}

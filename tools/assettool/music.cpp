#include "gen.h"
void gen_music(const std::string&) {}

#include "gen.h"
void gen_sounds(const std::string&) {}

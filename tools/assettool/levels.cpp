#include "gen.h"
void gen_levels(const std::string&, const std::string&) {}

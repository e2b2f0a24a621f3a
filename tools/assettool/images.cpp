#include "gen.h"
void gen_images(const std::string&, const std::string&) {}

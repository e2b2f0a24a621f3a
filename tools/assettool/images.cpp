// Every picture the game loads, drawn by our own shading code, plus a contact sheet
// of all of them for the art review.
#include "gen.h"
#include "img_files.h"

void gen_images(const std::string& out, const std::string& build_dir)
{
    img::board_images(out);
    img::scene_images(out);
    img::ui_images(out);
    img::write_contact_sheet(build_dir + "/assets-contact.png");
}

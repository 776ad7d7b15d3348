// The product's web site, opened in the user's browser, and the name the
// account screens show for the signed-in user.
#pragma once

#include <string>
#include <string_view>

#include "account/user_profile.h"

namespace account {

// The full address of a page: the site's base URL, "/varnok/", the page.
std::string site_page_url(std::string_view page);
// Starts the desktop's opener ("xdg-open") on the page without waiting for
// it; false when it could not be started.
bool open_site_page(std::string_view page);

// The first of "full_name", "name" and "display_name" in the metadata that
// holds text beyond white space (as stored), else the e-mail address up to
// its "@", else "Usuario".
std::string display_name(const UserProfile& profile);

}  // namespace account

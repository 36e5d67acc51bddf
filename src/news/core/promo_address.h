// News picture addresses: completing them with the web site's origin, the alternative file
// endings tried when a picture is missing, and the key under which a result is cached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QSize>

namespace kestrune {

// White space removed at both ends; then an address starting with "/" gets `site_base_url` in
// front, and any other non-empty address that does not start with "http://" or "https://"
// (exactly, in lower case) becomes `site_base_url` + "/" + address. Other schemes thus name a
// path on the site and never leave it.
std::string normalise_promo_address(std::string_view address, std::string_view site_base_url);

// The address, then its alternatives by ending (case ignored): ".png" -> ".jpg", ".jpeg";
// ".jpg" -> ".png"; ".jpeg" -> ".jpg", ".png". An address with anything after the ending
// (a query) has none.
std::vector<std::string> promo_candidates(const std::string& address);

// "address|WIDTHxHEIGHT".
std::string promo_cache_key(const std::string& address, QSize target);

}  // namespace kestrune

#include "news/core/promo_images.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/site.h"
#include "news/core/news_card.h"
#include "news/core/promo_address.h"
#include "news/core/promo_picture.h"
#include "update/http_client.h"

namespace kestrune {

QImage PromoImages::load(const nlohmann::ordered_json& address, const std::function<QSize()>& read_target) {
    // What the diagnostic line names: the address as far as it has been processed.
    std::string shown = address_as_text(address);
    std::optional<QSize> target;
    try {
        target = read_target();
        if (!address.is_null() && !address.is_string()) {
            throw std::runtime_error("The picture address is not text: " + shown);
        }
        const std::string normalised = normalise_promo_address(shown, site().base_url);
        shown = normalised;
        const std::string key = promo_cache_key(normalised, *target);
        if (const auto cached = news_images_.find(key); cached != news_images_.end()) return cached->second;
        if (normalised.empty()) return news_images_[key] = plain_picture(*target);

        const HttpOptions options{timeout_, timeout_};
        const std::vector<std::string> candidates = promo_candidates(normalised);
        std::optional<HttpResponse> response;
        for (std::size_t i = 0; !response; ++i) {
            try {
                response = http_get(candidates[i], {}, options);
                shown = candidates[i];
            } catch (const HttpError&) {
                // The next candidate; when every one fails, the last one's error is reported.
                if (i + 1 == candidates.size()) throw;
            }
        }
        const QImage picture = compose_promo_picture(decode_picture(response->body), *target);
        return news_images_[key] = picture;
    } catch (const std::exception& error) {
        diagnostics::promo_picture_failed(error.what(), shown);
    }
    return plain_picture(target.value_or(LAST_RESORT_PICTURE_SIZE));
}

}  // namespace kestrune

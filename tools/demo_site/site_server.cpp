#include "site_server.h"

#include <mutex>
#include <stdexcept>

#include "news_cards.h"

namespace kestrune::demo {

std::unique_ptr<httplib::SSLServer> make_site_server(const SiteFiles& files, std::function<std::string()> site_origin,
                                                     std::ostream& log) {
    auto server = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
    if (!server->is_valid())
        throw std::runtime_error("the certificate " + files.certificate.string() + " or its key " + files.key.string() +
                                 " cannot be used");
    // httplib refuses paths with ".." segments, so nothing outside the root is ever served.
    if (!server->set_mount_point("/", files.root.string()))
        throw std::runtime_error("the site folder " + files.root.string() + " does not exist");

    // The launcher asks for /api/get_message_launcher.php?lang=fr|en; files take precedence, and
    // the site folder holds no such file.
    server->Get("/api/get_message_launcher.php", [cards = files.cards, site_origin](const httplib::Request& req,
                                                                                    httplib::Response& res) {
        // JSON is UTF-8 by definition; httplib compresses only the bare type.
        res.set_content(news_cards_json(cards, req.get_param_value("lang"), site_origin()), "application/json");
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string message = "server error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content(message + "\n", "text/plain; charset=utf-8");
    });

    // Requests are served on several threads; one lock keeps their lines whole.
    server->set_logger(
        [&log, mutex = std::make_shared<std::mutex>()](const httplib::Request& req, const httplib::Response& res) {
            std::string line = req.method + " " + req.path;
            if (!req.params.empty()) line += "?" + httplib::detail::params_to_query_str(req.params);
            line += " " + std::to_string(res.status);
            if (res.has_header("Content-Encoding")) line += " " + res.get_header_value("Content-Encoding");
            std::lock_guard lock(*mutex);
            log << line << std::endl;
        });
    return server;
}

}  // namespace kestrune::demo

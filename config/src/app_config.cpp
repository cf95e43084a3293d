#include "config/app_config.hpp"

#include <memory>

#include "config/access_table.hpp"
#include "config/embedded_page.hpp"
#include "config/identity.hpp"
#include "config/window_icon.hpp"
#include "vorel/settings.hpp"

namespace vorel {

namespace {

// Test builds name a stand-in's certificate for the platform's hosts; a
// shipped build leaves the setting empty and trusts the system store only.
void add_trusted_certificate(fw::AppContext& context) {
  using namespace vorel::settings;
  if (trusted_cert.empty()) return;
  context.trusted_cert_path = std::string(trusted_cert);
  context.trusted_cert_hosts = {std::string(app_host), std::string(second_host), std::string(domain)};
  std::string_view extra = trusted_cert_hosts;
  while (!extra.empty()) {
    auto end = extra.find(';');
    auto host = extra.substr(0, end);
    if (!host.empty()) context.trusted_cert_hosts.emplace_back(host);
    extra = end == std::string_view::npos ? std::string_view{} : extra.substr(end + 1);
  }
}

}  // namespace

fw::AppContext build_app_context(config::AssetTable assets) {
  fw::AppContext context;
  context.identity = config::app_identity();
  context.access = config::build_access_table();
  context.icon = config::window_icon();
  auto table = std::make_shared<const config::AssetTable>(std::move(assets));
  context.assets = [table](std::string_view path) { return table->lookup(path); };
  // Pages call the shell through the bridge's global object; GTK gets no
  // application id so a second process runs on its own; no frozen prototype.
  context.expose_global_object = true;
  context.use_gtk_application_id = false;
  context.freeze_prototype = false;
  add_trusted_certificate(context);
  return context;
}

fw::AppContext build_app_context() { return build_app_context(config::embedded_assets()); }

}  // namespace vorel

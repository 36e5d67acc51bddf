# Serving a Kestrune site with Debian's nginx as an ordinary process on loopback (sourced by
# scripts/demo and the scripted tests). Its configuration, pid, logs and temporary files all live
# in one folder; the site's rules are docs/nginx/kestrune-site.conf, the block a studio copies.
#
#   nginx_site_start FOLDER SITE_DIR PORT CA_DIR   starts nginx and sets nginx_pid; 1 if it fails
#   nginx_site_stop                                stops it again
#
# FOLDER/access.log has one line a request: the request line (with its HTTP version), the
# status, the Accept-Encoding asked for, the Content-Encoding sent and the User-Agent.
nginx_site_rules="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../docs/nginx" && pwd)"
nginx_brotli_module=/usr/lib/nginx/modules/ngx_http_brotli_filter_module.so
nginx_pid=""

nginx_site_start() {
  local folder="$1" site="$2" port="$3" ca="$4" brotli_module="" brotli_rules="" user=""
  mkdir -p "$folder/temp"
  : >"$folder/error.log"
  if [ -f "$nginx_brotli_module" ]; then
    brotli_module="load_module $nginx_brotli_module;"
    brotli_rules="include $nginx_site_rules/kestrune-brotli.conf;"
  fi
  # Run by root (a container), the workers would otherwise become nobody, who cannot read the site.
  [ "$(id -u)" != 0 ] || user="user root;"
  cat >"$folder/nginx.conf" <<CONF
$brotli_module
$user
daemon off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections 256; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format kestrune '"\$request" \$status ae="\$http_accept_encoding" ce="\$sent_http_content_encoding" ua="\$http_user_agent"';
    access_log $folder/access.log kestrune;
    client_body_temp_path $folder/temp/body;
    proxy_temp_path $folder/temp/proxy;
    fastcgi_temp_path $folder/temp/fastcgi;
    uwsgi_temp_path $folder/temp/uwsgi;
    scgi_temp_path $folder/temp/scgi;
    server {
        listen 127.0.0.1:$port ssl http2;
        server_name 127.0.0.1 localhost;
        ssl_certificate $ca/server.pem;
        ssl_certificate_key $ca/server.key;
        root $site;
        include $nginx_site_rules/kestrune-site.conf;
        $brotli_rules
    }
}
CONF
  nginx -p "$folder" -c "$folder/nginx.conf" -e "$folder/error.log" &
  nginx_pid=$!
  local _
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "nginx did not start on 127.0.0.1:$port:" >&2
  cat "$folder/error.log" >&2
  nginx_site_stop
  return 1
}

nginx_site_stop() {
  if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill "$nginx_pid"
    timeout 10 tail --pid="$nginx_pid" -f /dev/null || kill -KILL "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=""
}

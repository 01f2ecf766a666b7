// The network module: the shared HTTPS client and its host allow-list, JSON and checksum
// requests, and verified resumable downloads, one at a time or on a pool of workers. libcurl
// stays inside this module.
#pragma once

#include "network/allow_list.h"
#include "network/download.h"
#include "network/download_pool.h"
#include "network/fetch.h"
#include "network/http_status.h"
#include "network/https_client.h"
#include "network/service_hosts.h"
#include "network/shared_client.h"
#include "network/url.h"

#include "platform/linux/secret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace tolm::platform {
namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema kSchema = [] {
    SecretSchema schema{};
    schema.name = "app.tolm.launcher.Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &kSchema;
}

struct ObjectUnref {
  void operator()(SecretService* service) const { g_object_unref(service); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, TableUnref>;

// Takes the error, so that every path out frees it; true when there was one.
bool take_error(GError*& error) {
  if (error == nullptr) return false;
  g_error_free(error);
  error = nullptr;
  return true;
}

// A connection with an open session to the service, or null when there is no bus or no service.
ServicePtr open_service() {
  GError* error = nullptr;
  ServicePtr service(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (take_error(error)) return nullptr;
  return service;
}

// The attributes that name the entry; the table borrows the entry's texts.
AttributesPtr attributes_of(const CredentialEntry& entry) {
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(entry.user.c_str()));
  return table;
}

}  // namespace

SecretRead SecretServiceStore::read(const CredentialEntry& entry) {
  const ServicePtr service = open_service();
  if (!service) return {CredentialOutcome::kUnavailable, {}};
  const AttributesPtr attributes = attributes_of(entry);
  GError* error = nullptr;
  SecretValue* value =
      secret_service_lookup_sync(service.get(), credential_schema(), attributes.get(), nullptr, &error);
  if (take_error(error)) {
    if (value != nullptr) secret_value_unref(value);
    return {CredentialOutcome::kFailed, {}};
  }
  if (value == nullptr) return {CredentialOutcome::kMissing, {}};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  SecretRead result{CredentialOutcome::kOk, bytes != nullptr ? std::string(bytes, length) : std::string()};
  secret_value_unref(value);
  return result;
}

CredentialOutcome SecretServiceStore::store(const CredentialEntry& entry, std::string_view secret) {
  const ServicePtr service = open_service();
  if (!service) return CredentialOutcome::kUnavailable;
  const AttributesPtr attributes = attributes_of(entry);
  const std::string label = entry.user + "." + entry.service;
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* error = nullptr;
  const gboolean stored = secret_service_store_sync(service.get(), credential_schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
  secret_value_unref(value);
  if (take_error(error) || !stored) return CredentialOutcome::kFailed;
  return CredentialOutcome::kOk;
}

CredentialOutcome SecretServiceStore::remove(const CredentialEntry& entry) {
  const ServicePtr service = open_service();
  if (!service) return CredentialOutcome::kUnavailable;
  const AttributesPtr attributes = attributes_of(entry);
  GError* error = nullptr;
  const gboolean removed =
      secret_service_clear_sync(service.get(), credential_schema(), attributes.get(), nullptr, &error);
  if (take_error(error)) return CredentialOutcome::kFailed;
  return removed ? CredentialOutcome::kOk : CredentialOutcome::kMissing;
}

}  // namespace tolm::platform

#pragma once
// The configuration record of every data science version, composed of key
// groups: the nine keys that every configuration starts with, over the
// version's node model, then the groups of keys that versions added in the
// order they added them. A version that adds a key declares that key as a
// group and names the earlier version's groups with it (AddedKeys); the
// upgrade steps carry each group the next version keeps (carry_configuration).
//
// A group is a plain struct with its members and `json_fields()`, their JSON
// fields in order; the configuration is read and written as one record of
// all the groups' fields.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/reflect/members.hpp"

namespace tzr::data_science::shared {

// The nine keys of every configuration, the nodes of the version's model.
template <class NodeT>
struct ConfigurationCore {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeT> nodes;
  bool enable_development = false;
  std::string enclave_root_certificate_pem;
  std::vector<EnclaveSpecification> enclave_specifications;
  std::optional<std::string> dcr_secret_id_base64;

  bool operator==(const ConfigurationCore&) const = default;
  static constexpr auto json_fields() {
    using S = ConfigurationCore;
    return std::make_tuple(
        json::field("id", &S::id), json::field("title", &S::title),
        json::field("description", &S::description), json::field("participants", &S::participants),
        json::field("nodes", &S::nodes), json::field("enableDevelopment", &S::enable_development),
        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
        json::field("enclaveSpecifications", &S::enclave_specifications),
        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64));
  }
};

// The groups a configuration adds after the nine keys, in order.
template <class... Groups>
struct KeyGroups {};

namespace configuration_detail {
template <class Earlier, class... Added>
struct Append;
template <class... Earlier, class... Added>
struct Append<KeyGroups<Earlier...>, Added...> {
  using type = KeyGroups<Earlier..., Added...>;
};

// A group names each of its members once, in its JSON fields.
template <class Group>
constexpr bool fields_name_every_member() {
  constexpr std::size_t members = reflect::member_count_v<Group>;
  static_assert(members != reflect::kUncounted, "a key group is a plain struct");
  static_assert(std::tuple_size_v<decltype(Group::json_fields())> == members,
                "a key group's json_fields() names every member of the group once");
  return true;
}
}  // namespace configuration_detail

// The groups of `Earlier` followed by `Added`.
template <class Earlier, class... Added>
using AddedKeys = typename configuration_detail::Append<Earlier, Added...>::type;

template <FixedName Name, class NodeT, class Groups>
struct BasicConfiguration;

// The configuration record: the nine keys, then every group's keys.
template <FixedName Name, class NodeT, class... Groups>
struct BasicConfiguration<Name, NodeT, KeyGroups<Groups...>> : ConfigurationCore<NodeT>, Groups... {
  using Node = NodeT;
  using Core = ConfigurationCore<NodeT>;
  using KeyList = KeyGroups<Groups...>;

  bool operator==(const BasicConfiguration&) const = default;
  static constexpr auto json_schema() {
    static_assert((configuration_detail::fields_name_every_member<Core>() && ... &&
                   configuration_detail::fields_name_every_member<Groups>()));
    return std::apply(
               [](auto... fields) { return json::record<BasicConfiguration>(Name.view(), fields...); },
               std::tuple_cat(Core::json_fields(), Groups::json_fields()...))
        .members((reflect::member_count_v<Core> + ... + reflect::member_count_v<Groups>));
  }
};

namespace configuration_detail {
template <class Group, class... Reset>
inline constexpr bool kReset = (std::is_same_v<Group, Reset> || ...);
}  // namespace configuration_detail

// A configuration as the next version's record: the nine keys carry over,
// every node through `step_node` in order (`unchanged`: the list moves whole);
// each key group that both versions have carries over, but those named in
// `Reset`, which start as a new group does, off.
template <class Next, class... Reset, class Configuration, class NodeStep>
Next carry_configuration(Configuration configuration, NodeStep&& step_node) {
  Next next{};
  auto& from = static_cast<typename Configuration::Core&>(configuration);
  auto& to = static_cast<typename Next::Core&>(next);
  to.id = std::move(from.id);
  to.title = std::move(from.title);
  to.description = std::move(from.description);
  to.participants = std::move(from.participants);
  if constexpr (std::is_same_v<std::remove_cvref_t<NodeStep>,
                               std::remove_cvref_t<decltype(unchanged)>>) {
    to.nodes = std::move(from.nodes);
  } else {
    to.nodes.reserve(from.nodes.size());
    for (auto& node : from.nodes) to.nodes.push_back(step_node(std::move(node)));
  }
  to.enable_development = from.enable_development;
  to.enclave_root_certificate_pem = std::move(from.enclave_root_certificate_pem);
  to.enclave_specifications = std::move(from.enclave_specifications);
  to.dcr_secret_id_base64 = std::move(from.dcr_secret_id_base64);
  [&]<class... Groups>(KeyGroups<Groups...>) {
    auto carry = [&]<class Group>(std::type_identity<Group>) {
      if constexpr (std::is_base_of_v<Group, Configuration> &&
                    !configuration_detail::kReset<Group, Reset...>) {
        static_cast<Group&>(next) = std::move(static_cast<Group&>(configuration));
      }
    };
    (carry(std::type_identity<Groups>{}), ...);
  }(typename Next::KeyList{});
  return next;
}

// The configuration of v0 and v1: the nine keys alone.
using DataScienceDataRoomConfiguration =
    BasicConfiguration<"DataScienceDataRoomConfiguration", Node, KeyGroups<>>;

}  // namespace tzr::data_science::shared

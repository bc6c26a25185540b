#pragma once
// Lowering a v0/v1 room configuration: attestation elements, node elements,
// the authentication element and the participants' elements, in that order,
// and the DataRoom that holds them: as a value (for verification, which
// compares values), or as its framed encoding, each element written into the
// output as soon as its node (or participant) is built.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/data_room/room_output.hpp"
#include "tzr/proto/data_room/room_writer.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::data_science::shared {

// RoomT: proto::data_room::DataRoom, or proto::EncodedBytes for the framed
// encoding.
template <class NodeT, class RoomT = proto::data_room::DataRoom>
struct CompiledConfiguration {
  RoomT data_room;
  NodeMapOf<NodeT> nodes;
  WorkerProtocols protocols;
};

// The element "authentication_method": the room's root certificate, and its
// DCR secret id when the room has one ("Failed to decode dcr secret id: ...").
proto::data_room::ConfigurationElement make_authentication_element(
    const std::string& root_certificate_pem, const std::optional<std::string>& dcr_secret_id_base64);

proto::data_room::GovernanceProtocol make_governance_protocol(bool interactive);

// How many bytes the elements of a room of `items` nodes and participants
// will take, for the room writer's first buffer: the size per item of the
// last room this thread wrote, a little more (growing the buffer copies
// everything written so far, often more than once; memory reserved and never
// written costs no page). Rooms of one service tend to look alike.
std::size_t expected_elements_size(std::size_t items);
void record_elements_size(std::size_t items, std::size_t size);

// Add modifications for `added`, then change modifications for `changed`.
std::vector<proto::data_room::ConfigurationModification> make_modifications(Elements added,
                                                                           Elements changed);

// Any version's configuration (they all start with the same nine keys),
// lowered with the version's node model (see history.hpp for its shape).
// Given a configuration it may consume, its nodes move into the node map
// instead of being copied (unless ids repeat: each node compiles from its
// own text, while the map keeps the later one).
template <class Model, class RoomT = proto::data_room::DataRoom, class ConfigRef>
CompiledConfiguration<typename Model::Node, RoomT> compile_configuration(ConfigRef&& configuration,
                                                                         bool interactive) {
  using NodeT = typename Model::Node;
  constexpr bool kEncoded = std::is_same_v<RoomT, proto::EncodedBytes>;
  static_assert(kEncoded || std::is_same_v<RoomT, proto::data_room::DataRoom>);
  CompiledConfiguration<NodeT, RoomT> out;
  proto::data_room::DataRoom head{.id = configuration.id,
                                  .name = configuration.title,
                                  .description = configuration.description,
                                  .governance_protocol = make_governance_protocol(interactive),
                                  .initial_configuration = std::nullopt};
  // Complete before any node compiles, so a node may depend on a later one;
  // a repeated id leaves the later node in the map.
  out.nodes.reserve(configuration.nodes.size());
  std::vector<const NodeT*> in_order;
  in_order.reserve(configuration.nodes.size());
  if constexpr (!std::is_const_v<std::remove_reference_t<ConfigRef>> &&
                std::is_rvalue_reference_v<ConfigRef&&>) {
    std::vector<NodeT*> moved;
    moved.reserve(configuration.nodes.size());
    for (auto& node : configuration.nodes) {
      const auto [it, inserted] = out.nodes.try_emplace(node.id);
      if (!inserted) {
        // A repeated id: put the nodes back and copy them instead.
        for (std::size_t i = 0; i < moved.size(); ++i) configuration.nodes[i] = std::move(*moved[i]);
        out.nodes.clear();
        moved.clear();
        break;
      }
      it->second = std::move(node);
      moved.push_back(&it->second);
    }
    in_order.assign(moved.begin(), moved.end());
    // Moved-from nodes keep their full size; they go before the elements are built.
    if (!in_order.empty()) {
      std::remove_cvref_t<decltype(configuration.nodes)>().swap(configuration.nodes);
    }
  }
  if (in_order.empty()) {
    for (const auto& node : configuration.nodes) out.nodes.insert_or_assign(node.id, node);
    for (const auto& node : configuration.nodes) in_order.push_back(&node);
  }
  Elements elements;
  // Most nodes compile to one or two elements; one more per specification and participant.
  elements.reserve(configuration.enclave_specifications.size() + 2 * in_order.size() +
                   configuration.participants.size() + 1);
  // Encoded: the elements built so far are written out after each node and
  // participant, and their contents dropped. Each keeps its id in the list:
  // builders look back at earlier elements by id (shared validation nodes
  // are added once, by the first table that needs them).
  // The output a binding set for this call, when there is one: the room is
  // written into it and out.data_room left empty.
  [[maybe_unused]] proto::data_room::RoomOutput* const output =
      kEncoded ? proto::data_room::RoomOutput::claim() : nullptr;
  std::conditional_t<kEncoded, proto::data_room::DataRoomWriter, std::monostate> writer{[&] {
    if constexpr (kEncoded) {
      // Sized from the bytes per node of the last room this thread wrote
      // (rooms on one thread vary in size far more than in kind), plus room
      // for the front.
      const std::size_t expected =
          expected_elements_size(in_order.size() + configuration.participants.size());
      if (output != nullptr) {
        return proto::data_room::DataRoomWriter(head, *output->memory, expected + 4096);
      }
      return proto::data_room::DataRoomWriter(head, expected);
    } else {
      return std::monostate{};
    }
  }()};
  // Open on `elements` for the whole compile: builders that can write an
  // element from its parts write it straight into the room.
  std::conditional_t<kEncoded, elements::WrittenElements, std::monostate> written{[&] {
    if constexpr (kEncoded) {
      return elements::WrittenElements(elements, writer);
    } else {
      return std::monostate{};
    }
  }()};
  const auto write_out = [&] {
    if constexpr (kEncoded) written.write_out();
  };
  for (const auto& specification : configuration.enclave_specifications) {
    add_enclave_specification_configuration_elements(specification, elements, out.protocols);
  }
  write_out();
  for (const NodeT* node : in_order) {
    // Configurations that can force Spark validation hand the flag to every
    // node; a commit's node never gets it (add_commit_node).
    if constexpr (requires { configuration.enable_force_spark_validation; }) {
      Model::add_node(*node, elements, out.protocols, out.nodes,
                      configuration.enable_force_spark_validation);
    } else {
      Model::add_node(*node, elements, out.protocols, out.nodes);
    }
    write_out();
  }
  elements.push_back(make_authentication_element(configuration.enclave_root_certificate_pem,
                                                 configuration.dcr_secret_id_base64));
  const auto basic = get_basic_permissions(configuration.enable_development, interactive);
  for (const auto& participant : configuration.participants) {
    Model::add_participant(participant, basic, elements, out.nodes);
    write_out();
  }
  write_out();
  if constexpr (kEncoded) {
    record_elements_size(in_order.size() + configuration.participants.size(),
                         writer.elements_size());
    if (output != nullptr) {
      output->size = std::move(writer).finish_in_place();
      output->written = true;
    } else {
      out.data_room = std::move(writer).finish();
    }
  } else {
    head.initial_configuration =
        proto::data_room::DataRoomConfiguration{.elements = std::move(elements)};
    out.data_room = std::move(head);
  }
  return out;
}

}  // namespace tzr::data_science::shared

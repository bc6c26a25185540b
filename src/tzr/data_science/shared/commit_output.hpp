#pragma once
// The two forms a compiled commit takes: bytes for the compile, a value for
// verification (which compares values).
//
// A commit's elements arrive one builder call at a time, each added or
// changed; the commit lists the added ones first. As bytes, each element is
// encoded when it arrives and dropped: a commit naming one analyst many
// times has one element per naming with every grant so far, so its elements
// grow with the square of its input, and as values they would take several
// times the memory of their encoding, and again while being encoded. The
// bytes form also takes a participant's changed element as its parts: the
// grants the history keeps encoded (kept_grants.hpp), written as they are.
//
// A builder then sees only the elements of the current step: node builders
// look for shared elements by id among those before their own, so a commit
// hands its node's builders the list that already holds the commit's
// specification elements (all that preceded the node before). A room's
// configuration is not compiled this way: its node builders look back over
// all the room's earlier elements.

#include <span>
#include <string_view>
#include <utility>

#include "tzr/data_science/shared/configuration.hpp"
#include "tzr/data_science/shared/kept_grants.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"

namespace tzr::data_science::shared {

// Occurrences of ConfigurationCommit.modifications encoded as they come:
// from element values, or written around a participant's kept grants.
class EncodedModifications
    : public proto::detail::FieldOf<&proto::data_room::ConfigurationCommit::modifications> {
 public:
  void append(const proto::data_room::ConfigurationModification& modification) {
    proto::detail::SizeTable table;
    const std::size_t size = proto::detail::body_size(modification, table);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + proto::key_size(kTag) + proto::varint_size(size) + size);
    proto::Writer w{bytes_.data() + at};
    w.key(kTag, proto::WireType::LengthDelimited);
    w.varint(size);
    proto::detail::write_body(modification, w, table);
  }
  proto::Bytes& bytes() noexcept { return bytes_; }

  std::size_t encoded_size() const noexcept { return bytes_.size(); }
  void write(proto::Writer& w) const noexcept { w.raw(bytes_.data(), bytes_.size()); }
  // Frees the bytes (clearing alone would keep their memory).
  void release() noexcept { proto::Bytes().swap(bytes_); }

 private:
  proto::Bytes bytes_;
};

// The commit as encode_configuration_commit writes it: its size, then the commit.
struct CommitAsBytes {
  using Result = proto::Bytes;
  // The form of a room compiled with its commits.
  using Room = proto::EncodedBytes;
  // Participant elements may be written around their kept grants.
  static constexpr bool kWritesKeptGrants = true;

  // Takes the elements out of `produced`, leaving it empty.
  void add(Elements& produced) { append<proto::data_room::AddModification>(added_, produced); }
  void change(Elements& produced) {
    append<proto::data_room::ChangeModification>(changed_, produced);
  }
  // The change of `kept`'s participant element, its permissions being `parts`.
  void change(const KeptGrants& kept, std::span<const GrantBytes> parts) {
    participant(false, kept.id(), kept.email(), parts, kept.authentication_method_id());
  }
  // A participant element added or changed, its permissions being `parts`.
  void participant(bool added, std::string_view id, std::string_view email,
                   std::span<const GrantBytes> parts, std::string_view authentication_method_id) {
    append_user_permission_modification((added ? added_ : changed_).bytes(), added, id, email,
                                        parts, authentication_method_id);
  }

  // `header` is the commit without modifications.
  Result finish(const proto::data_room::ConfigurationCommit& header) {
    Result out = proto::encode_with_length_prefix(header, added_, changed_);
    added_.release();
    changed_.release();
    return out;
  }

 private:
  template <class Kind>
  static void append(EncodedModifications& to, Elements& produced) {
    for (auto& element : produced) {
      to.append(proto::data_room::ConfigurationModification{Kind{.element = std::move(element)}});
    }
    produced.clear();
  }

  EncodedModifications added_;
  EncodedModifications changed_;
};

struct CommitAsValue {
  using Result = proto::data_room::ConfigurationCommit;
  using Room = proto::data_room::DataRoom;
  // Every element is built as a value: verification compares values.
  static constexpr bool kWritesKeptGrants = false;

  void add(Elements& produced) { take(added_, produced); }
  void change(Elements& produced) { take(changed_, produced); }

  Result finish(proto::data_room::ConfigurationCommit header) {
    header.modifications = make_modifications(std::move(added_), std::move(changed_));
    return header;
  }

 private:
  static void take(Elements& to, Elements& produced) {
    for (auto& element : produced) to.push_back(std::move(element));
    produced.clear();
  }

  Elements added_;
  Elements changed_;
};

// Adds what an add-computation commit's node brings, in the order every
// version compiles it: the enclave specifications the commit declares, then
// the node's own elements (whose builders see the specification elements).
// The node must already be in `nodes`.
template <class Model, class Form, class Change>
void add_commit_node(const Change& change, Form& form, WorkerProtocols& protocols,
                     const NodeMapOf<typename Model::Node>& nodes) {
  Elements produced;
  for (const auto& specification : change.enclave_specifications) {
    add_enclave_specification_configuration_elements(specification, produced, protocols);
  }
  Model::add_node(change.node, produced, protocols, nodes);
  form.add(produced);
}

}  // namespace tzr::data_science::shared

#include "tzr/audience_builder/audience.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace tzr::json {

namespace {
// The members of a record, without its braces, after entries already written.
template <class R>
void write_members(Writer& w, const R& record) {
  constexpr const auto& schema = schema_v<R>;
  detail::for_each_index<schema.N>([&](auto I) {
    const auto& f = std::get<I>(schema.fields);
    w.name_key(f.key);
    std::remove_cvref_t<decltype(f)>::CodecType::write(w, record.*(f.member));
  });
}
}  // namespace

void Codec<audience_builder::audience::Audience>::write(Writer& w, const Audience& audience) {
  w.begin_object();
  w.name_key("kind");
  w.name(audience_builder::audience::kKindNames[audience.value.index()]);
  std::visit([&](const auto& record) { write_members(w, record); }, audience.value);
  w.end_object();
}

audience_builder::audience::Audience Codec<audience_builder::audience::Audience>::from_body(
    std::size_t kind, const Value& body) {
  using namespace audience_builder::audience;
  switch (kind) {
    case 0:
      return Audience{from_value<AdvertiserAudience>(body)};
    case 1:
      return Audience{from_value<LookalikeAudience>(body)};
    default:
      return Audience{from_value<RuleBasedAudience>(body)};
  }
}

}  // namespace tzr::json

namespace tzr::audience_builder::audience {

const std::string& Audience::id() const {
  return std::visit([](const auto& a) -> const std::string& { return a.id; }, value);
}

const std::string* Audience::source_ref() const {
  if (const auto* a = std::get_if<LookalikeAudience>(&value)) return &a->source_ref;
  if (const auto* a = std::get_if<RuleBasedAudience>(&value)) return &a->source_ref;
  return nullptr;
}

std::vector<std::string_view> Audience::prerequisites() const {
  std::vector<std::string_view> out;
  if (const std::string* source = source_ref()) out.emplace_back(*source);
  if (const auto* a = std::get_if<RuleBasedAudience>(&value); a && a->combine) {
    for (const auto& combinator : *a->combine) out.emplace_back(combinator.source_ref);
  }
  return out;
}

Audience Audience::without_mutable_fields() const {
  Audience copy = *this;
  std::visit([](auto& a) { a.mutable_data.reset(); }, copy.value);
  return copy;
}

Audience read_audience_json(std::string_view text) { return json::from_text<Audience>(text); }

namespace {

QueryError not_found(std::string_view id) {
  return {"Audience with id '" + std::string(id) + "' not found"};
}

// One node per distinct id, the last audience with that id giving it; ids
// compared as exact bytes. Nodes are numbered and every reference is resolved
// to a number once, so that the check and the walk mark nodes in flat arrays
// instead of looking ids up in sets; the views point into the caller's
// audiences.
class Graph {
 public:
  // A prerequisite that names no node of the list.
  static constexpr std::uint32_t kMissing = UINT32_MAX;
  // The reserved source, never a node.
  static constexpr std::uint32_t kReserved = UINT32_MAX - 1;

  struct Reference {
    std::string_view id;
    std::uint32_t node;
  };
  struct Node {
    const Audience* audience;
    // This node's prerequisites in `references_`, in order.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // Named by some audience's source_ref, so not a top audience.
    bool named = false;
  };

  explicit Graph(std::span<const Audience> audiences) {
    index_.reserve(audiences.size());
    nodes_.reserve(audiences.size());
    for (const Audience& audience : audiences) {
      const auto [it, added] =
          index_.try_emplace(std::string_view(audience.id()), static_cast<std::uint32_t>(nodes_.size()));
      if (added) {
        nodes_.push_back(Node{&audience});
        order_.push_back(it->first);
      } else {
        nodes_[it->second].audience = &audience;
      }
    }
    // Sources named by every lookalike and rule-based audience of the list,
    // also by one whose node a later audience replaced.
    for (const Audience& audience : audiences) {
      if (const std::string* source = audience.source_ref()) {
        if (const auto it = index_.find(std::string_view(*source)); it != index_.end()) {
          nodes_[it->second].named = true;
        }
      }
    }
    for (Node& node : nodes_) {
      node.first = static_cast<std::uint32_t>(references_.size());
      for (const std::string_view id : node.audience->prerequisites()) {
        references_.push_back({id, resolve(id)});
      }
      node.count = static_cast<std::uint32_t>(references_.size()) - node.first;
    }
  }

  std::uint32_t resolve(std::string_view id) const {
    if (id == kAllPublisherUsers) return kReserved;
    const auto it = index_.find(id);
    return it == index_.end() ? kMissing : it->second;
  }
  const Audience* audience_of(std::string_view id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : nodes_[it->second].audience;
  }

  // Every reference reachable from an audience that no source_ref names must
  // be known. Walked with an explicit stack; a node already checked is not
  // walked again, which also ends cycles. Top audiences in the order of the
  // ids' bytes, so that among several unknown references the one named is
  // always the same.
  void check_references() const {
    std::vector<std::uint32_t> tops;
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!nodes_[i].named) tops.push_back(i);
    }
    std::sort(tops.begin(), tops.end(),
              [&](std::uint32_t a, std::uint32_t b) { return order_[a] < order_[b]; });
    std::vector<char> checked(nodes_.size(), 0);
    // References still to check; an unknown one fails when its turn comes,
    // so the failure is the first unknown reference in checking order.
    std::vector<Reference> pending;
    for (const std::uint32_t top : tops) {
      pending.push_back({order_[top], top});
      while (!pending.empty()) {
        const Reference current = pending.back();
        pending.pop_back();
        if (current.id == kAllPublisherUsers) continue;
        if (current.node == kMissing) throw not_found(current.id);
        if (checked[current.node]) continue;
        checked[current.node] = 1;
        const Node& node = nodes_[current.node];
        // Reversed, so that prerequisites are checked in their order.
        for (std::uint32_t k = node.count; k-- > 0;) pending.push_back(references_[node.first + k]);
      }
    }
  }

  // Depth first from the target, in prerequisite order, with an explicit
  // stack so that long chains cannot exhaust the call stack. A way back to
  // the target is refused; a node already recorded is not entered again, so
  // other cycles end too. The ids recorded, the target's excluded.
  std::vector<std::string_view> walk(std::string_view target,
                                     const std::set<std::string, std::less<>>& stop) const {
    std::vector<std::string_view> out;
    if (target == kAllPublisherUsers) return out;
    const std::uint32_t start = resolve(target);
    if (start == kMissing) throw not_found(target);
    if (stop.contains(target)) return out;
    std::vector<char> recorded(nodes_.size(), 0);
    recorded[start] = 1;
    struct Frame {
      std::uint32_t node;
      std::uint32_t next;
    };
    std::vector<Frame> frames{{start, 0}};
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Node& node = nodes_[frame.node];
      if (frame.next == node.count) {
        frames.pop_back();
        continue;
      }
      const Reference& reference = references_[node.first + frame.next++];
      if (reference.node == kReserved) continue;
      if (reference.node == kMissing) throw not_found(reference.id);
      if (reference.node == start) {
        throw QueryError{"Node with id '" + std::string(reference.id) + "' cannot be referenced"};
      }
      if (recorded[reference.node] || (!stop.empty() && stop.contains(reference.id))) continue;
      recorded[reference.node] = 1;
      out.push_back(order_[reference.node]);
      frames.push_back({reference.node, 0});
    }
    return out;
  }

 private:
  std::unordered_map<std::string_view, std::uint32_t> index_;
  std::vector<Node> nodes_;
  // Each node's id, by number.
  std::vector<std::string_view> order_;
  std::vector<Reference> references_;
};

// The ids as a set of texts; built from the sorted views so that every
// insertion lands at the end.
std::set<std::string> id_set(std::vector<std::string_view> ids) {
  std::sort(ids.begin(), ids.end());
  std::set<std::string> out;
  for (const std::string_view id : ids) out.emplace_hint(out.end(), id);
  return out;
}

// The audience of each id in `ids`, without mutable data, sorted by id.
std::vector<Audience> audience_list(const Graph& graph, const std::set<std::string>& ids) {
  std::vector<Audience> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    const Audience* audience = graph.audience_of(id);
    if (audience == nullptr) throw not_found(id);
    out.push_back(audience->without_mutable_fields());
  }
  return out;
}

std::set<std::string> with(std::set<std::string> ids, std::string_view id) {
  ids.emplace(id);
  return ids;
}

}  // namespace

std::set<std::string> get_audience_dependencies(std::string_view target,
                                                std::span<const Audience> audiences,
                                                const std::set<std::string, std::less<>>& stop) {
  const Graph graph(audiences);
  graph.check_references();
  return id_set(graph.walk(target, stop));
}

// One graph serves every walk of the queries below; the references of the
// list are checked once, before the first walk, as the first walk would.
bool does_audience_depend_on_lookalike_audience(std::string_view target,
                                                std::span<const Audience> audiences) {
  const Graph graph(audiences);
  graph.check_references();
  std::vector<std::string_view> candidates = graph.walk(target, {});
  candidates.push_back(target);
  for (const std::string_view id : candidates) {
    const Audience* audience = graph.audience_of(id);
    if (audience == nullptr) {
      throw QueryError{"Audience with id '" + std::string(id) + "' does not exist"};
    }
    if (audience->is_lookalike()) return true;
  }
  return false;
}

ParameterPayloads get_parameter_payloads(std::string_view target,
                                         std::span<const Audience> audiences) {
  const Graph graph(audiences);
  graph.check_references();
  const std::set<std::string> needed = with(id_set(graph.walk(target, {})), target);
  // The lookalike audience involved; ids in byte order, so that the pick
  // among several is always the same.
  const LookalikeAudience* lookalike = nullptr;
  for (const std::string& id : needed) {
    const Audience* audience = graph.audience_of(id);
    if (audience == nullptr) throw not_found(id);
    lookalike = std::get_if<LookalikeAudience>(&audience->value);
    if (lookalike != nullptr) break;
  }
  if (lookalike == nullptr) {
    return {RequestedAudiencePayload{std::string(target), audience_list(graph, needed)}, {}};
  }
  const std::set<std::string> seed_needs =
      with(id_set(graph.walk(lookalike->source_ref, {})), lookalike->source_ref);
  std::set<std::string> target_needs = id_set(graph.walk(target, {lookalike->id}));
  target_needs.emplace(lookalike->id);
  target_needs.emplace(target);
  ParameterPayloads out;
  out.generate = {lookalike->source_ref, audience_list(graph, seed_needs)};
  out.lal = RequestedAudiencePayload{std::string(target), audience_list(graph, target_needs)};
  return out;
}

}  // namespace tzr::audience_builder::audience

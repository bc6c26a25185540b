#include "tzr/audience_builder/audience.hpp"

#include <map>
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

struct Node {
  const Audience* audience;
  std::vector<std::string_view> prerequisites;
};

// One node per distinct id, the last audience with that id giving it; ids
// compared as exact bytes. The views point into the caller's audiences.
class Graph {
 public:
  explicit Graph(std::span<const Audience> audiences) {
    for (const Audience& audience : audiences) {
      nodes_.insert_or_assign(std::string_view(audience.id()),
                              Node{&audience, audience.prerequisites()});
      if (const std::string* source = audience.source_ref()) named_.insert(*source);
    }
  }

  const Node* find(std::string_view id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
  }

  // Every reference reachable from an audience that no source_ref names must
  // be known. Walked with an explicit stack; an id already checked is not
  // walked again, which also ends cycles.
  void check_references() const {
    std::set<std::string_view> checked;
    for (const auto& [id, node] : nodes_) {
      if (named_.contains(id)) continue;
      std::vector<std::string_view> pending{id};
      while (!pending.empty()) {
        const std::string_view current = pending.back();
        pending.pop_back();
        if (current == kAllPublisherUsers || !checked.insert(current).second) continue;
        const Node* found = find(current);
        if (found == nullptr) throw not_found(current);
        // Reversed, so that prerequisites are checked in their order.
        pending.insert(pending.end(), found->prerequisites.rbegin(), found->prerequisites.rend());
      }
    }
  }

  // Depth first from the target, in prerequisite order, with an explicit
  // stack so that long chains cannot exhaust the call stack. A way back to
  // the target is refused; an id already recorded is not entered again, so
  // other cycles end too.
  std::set<std::string> walk(std::string_view target,
                             const std::set<std::string, std::less<>>& stop) const {
    std::set<std::string> recorded;
    if (target == kAllPublisherUsers) return recorded;
    const Node* start = find(target);
    if (start == nullptr) throw not_found(target);
    if (stop.contains(target)) return recorded;
    recorded.emplace(target);
    struct Frame {
      const Node* node;
      std::size_t next;
    };
    std::vector<Frame> frames{{start, 0}};
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.next == frame.node->prerequisites.size()) {
        frames.pop_back();
        continue;
      }
      const std::string_view id = frame.node->prerequisites[frame.next++];
      if (id == kAllPublisherUsers) continue;
      const Node* node = find(id);
      if (node == nullptr) throw not_found(id);
      if (id == target) {
        throw QueryError{"Node with id '" + std::string(id) + "' cannot be referenced"};
      }
      if (stop.contains(id) || !recorded.emplace(id).second) continue;
      frames.push_back({node, 0});
    }
    recorded.erase(std::string(target));
    return recorded;
  }

 private:
  std::map<std::string_view, Node, std::less<>> nodes_;
  std::set<std::string_view, std::less<>> named_;
};

// The audience of each id in `ids`, without mutable data, sorted by id.
std::vector<Audience> audience_list(const Graph& graph, const std::set<std::string>& ids) {
  std::vector<Audience> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    const Node* node = graph.find(id);
    if (node == nullptr) throw not_found(id);
    out.push_back(node->audience->without_mutable_fields());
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
  return graph.walk(target, stop);
}

bool does_audience_depend_on_lookalike_audience(std::string_view target,
                                                std::span<const Audience> audiences) {
  const std::set<std::string> candidates =
      with(get_audience_dependencies(target, audiences, {}), target);
  const Graph graph(audiences);
  for (const std::string& id : candidates) {
    const Node* node = graph.find(id);
    if (node == nullptr) throw QueryError{"Audience with id '" + id + "' does not exist"};
    if (node->audience->is_lookalike()) return true;
  }
  return false;
}

ParameterPayloads get_parameter_payloads(std::string_view target,
                                         std::span<const Audience> audiences) {
  const std::set<std::string> needed =
      with(get_audience_dependencies(target, audiences, {}), target);
  const Graph graph(audiences);
  // The lookalike audience involved; ids in byte order, so that the pick
  // among several is always the same.
  const LookalikeAudience* lookalike = nullptr;
  for (const std::string& id : needed) {
    const Node* node = graph.find(id);
    if (node == nullptr) throw not_found(id);
    lookalike = std::get_if<LookalikeAudience>(&node->audience->value);
    if (lookalike != nullptr) break;
  }
  if (lookalike == nullptr) {
    return {RequestedAudiencePayload{std::string(target), audience_list(graph, needed)}, {}};
  }
  const std::set<std::string> seed_needs =
      with(get_audience_dependencies(lookalike->source_ref, audiences, {}), lookalike->source_ref);
  std::set<std::string> target_needs =
      get_audience_dependencies(target, audiences, {lookalike->id});
  target_needs.emplace(lookalike->id);
  target_needs.emplace(target);
  ParameterPayloads out;
  out.generate = {lookalike->source_ref, audience_list(graph, seed_needs)};
  out.lal = RequestedAudiencePayload{std::string(target), audience_list(graph, target_needs)};
  return out;
}

}  // namespace tzr::audience_builder::audience

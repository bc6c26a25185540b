/*
 * Sits between the interpreter's C calling convention and C++ values. A call is first matched to a
 * parsed Signature by bind_arguments, which leaves borrowed references in slots; the to_ functions
 * then turn those objects into C++ values, and the new_ functions build the Python results.
 * Failure travels as an empty optional, false or a null pointer, with the Python error already
 * set, so callers just return. The sequence conversions share read_items, whose converters leave
 * their errors without the argument's name; sequence_items adds it once at the end. The only state
 * kept between calls is the cached fault type.
 */
#include "tzr/bindings/runtime.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tzr::bindings {
namespace {

// Filled by fault_type on first success and kept from then on; callers receive it as a borrowed
// reference.
PyObject* g_fault_type = nullptr;

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_name_list(const std::vector<const std::string*>& names) {
  std::string out;
  const std::size_t len = names.size();
  for (std::size_t i = 0; i < len; ++i) {
    if (i != 0) {
      if (len > 2) out += ',';
      out += (i == len - 1) ? " and " : " ";
    }
    out += '\'';
    out += *names[i];
    out += '\'';
  }
  return out;
}

void set_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

// The short type name used in conversion messages.
std::string type_name_of(PyObject* obj) {
  // The attribute lookup can fail or give something other than a str; both cases leave name empty
  // and fall back to tp_name, with any pending error cleared so that it cannot mix with the one
  // about to be raised.
  PyObject* qualname = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)),
                                              "__qualname__");
  std::string name;
  if (qualname != nullptr && PyUnicode_Check(qualname)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(qualname, &size);
    if (utf8 != nullptr) name.assign(utf8, static_cast<std::size_t>(size));
  }
  Py_XDECREF(qualname);
  if (name.empty()) {
    PyErr_Clear();
    name = Py_TYPE(obj)->tp_name;
  }
  return name;
}

// A TypeError raised by the interpreter while converting an argument gets the
// argument's name in front; any other error passes unchanged.
void prefix_pending_type_error(const char* param) {
  if (!PyErr_Occurred()) return;
  PyObject *type, *value, *traceback;
  // Fetch moves the three references here and clears the error indicator, so each path below must
  // either restore them or release them.
  PyErr_Fetch(&type, &value, &traceback);
  // Compared by identity, so an instance of a TypeError subclass keeps its own type and text.
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  // The fetched value may still be a bare string or null; normalizing makes it an exception
  // instance, which the cause lookup needs.
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject* text = value != nullptr ? PyObject_Str(value) : nullptr;
  PyObject* cause = value != nullptr ? PyException_GetCause(value) : nullptr;
  // An exception whose own str() fails still gets the argument's name, followed by an empty text.
  if (text == nullptr) {
    PyErr_Clear();
    text = PyUnicode_FromString("");
  }
  PyObject* message = PyUnicode_FromFormat("argument '%s': %U", param, text);
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  // Whatever went wrong while building the new message is now the pending error, so the caller
  // still returns with one set.
  if (message == nullptr) {
    Py_XDECREF(cause);
    return;
  }
  PyObject* fresh = PyObject_CallOneArg(PyExc_TypeError, message);
  Py_DECREF(message);
  if (fresh == nullptr) {
    Py_XDECREF(cause);
    return;
  }
  if (cause != nullptr) PyException_SetCause(fresh, cause);  // steals cause
  // The replacement carries over the message and the cause but not the old traceback. SetObject
  // takes its own reference, hence the release after it.
  PyErr_SetObject(PyExc_TypeError, fresh);
  Py_DECREF(fresh);
}

// Accepts what PyLong_AsLong accepts, including objects with __index__, so this call can run
// Python code. Values outside 0 to 255 raise OverflowError, which is not a TypeError and therefore
// never gets the argument's name.
std::optional<std::uint8_t> to_byte(PyObject* item) {
  long v = PyLong_AsLong(item);
  // A result of -1 is both a real value and the failure signal. A genuine -1 has no error pending
  // and goes on to the range check.
  if (v == -1 && PyErr_Occurred()) return std::nullopt;
  if (v < 0 || v > 255) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// At most this much is reserved ahead of reading a sequence whose items are
// not in memory yet. Its reported length is only a claim (range(2**62)
// reports one happily, and a refused item may end the conversion early), so
// beyond this the vector grows as items actually arrive.
constexpr std::size_t kReserveAheadBytes = std::size_t{1} << 16;

// Reads the items of a non-text sequence in order, converting each; nullopt
// with the error left set, unprefixed. `claimed` is the length the sequence
// reports, or -1 when it was not asked for.
template <class T, class Convert>
std::optional<std::vector<T>> read_items(PyObject* obj, Py_ssize_t claimed, Convert&& convert) {
  std::vector<T> out;
  // Exact types only: a subclass may override __iter__, and the iterator path below honours that.
  if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
    // Plain lists and tuples: walk the items directly, as iteration would.
    // Their items exist already, so their count bounds the reservation.
    const bool is_list = PyList_CheckExact(obj);
    out.reserve(static_cast<std::size_t>(Py_SIZE(obj)));
    // The size is read again on every pass because convert can run Python code that shortens or
    // extends the list.
    for (Py_ssize_t i = 0; i < Py_SIZE(obj); ++i) {
      PyObject* item = is_list ? PyList_GET_ITEM(obj, i) : PyTuple_GET_ITEM(obj, i);
      // Holds the item while convert runs, since that same code could drop the list's own
      // reference to it.
      Py_INCREF(item);
      std::optional<T> value = convert(item);
      Py_DECREF(item);
      if (!value) return std::nullopt;
      out.push_back(std::move(*value));
    }
    return out;
  }
  if (claimed > 0) {
    // For one-byte items this allows 65536 entries ahead; the outer max keeps the limit at one or
    // more when T is larger than the whole allowance.
    constexpr std::size_t kAhead = std::max<std::size_t>(1, kReserveAheadBytes / sizeof(T));
    out.reserve(std::min(static_cast<std::size_t>(claimed), kAhead));
  }
  PyObject* iter = PyObject_GetIter(obj);
  if (iter == nullptr) return std::nullopt;
  while (PyObject* item = PyIter_Next(iter)) {
    std::optional<T> value = convert(item);
    Py_DECREF(item);
    if (!value) {
      Py_DECREF(iter);
      return std::nullopt;
    }
    out.push_back(std::move(*value));
  }
  Py_DECREF(iter);
  // PyIter_Next returns null both at the end and on an error; only the error indicator tells them
  // apart.
  if (PyErr_Occurred()) return std::nullopt;
  return out;
}

// An argument of a sequence kind: any sequence but a text, its items converted
// in order; a TypeError on the way carries the argument's name.
template <class T, class Convert>
std::optional<std::vector<T>> sequence_items(PyObject* obj, const char* param, Convert&& convert) {
  // A str is itself a sequence of one-character strs, so it has to be refused before the general
  // check would let it in.
  if (PyUnicode_Check(obj)) {
    set_type_error(std::string("argument '") + param + "': Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  // Sets, dicts and generators stop here even though they can be iterated.
  if (!PySequence_Check(obj)) {
    set_conversion_error(obj, param, "Sequence");
    return std::nullopt;
  }
  Py_ssize_t claimed = -1;
  if (!PyList_CheckExact(obj) && !PyTuple_CheckExact(obj)) {
    claimed = PySequence_Size(obj);
    // A length that cannot be had, such as that of range(2**64), is no reason to refuse: the error
    // is dropped, nothing is reserved, and iteration decides.
    if (claimed < 0) PyErr_Clear();
  }
  auto items = read_items<T>(obj, claimed, std::forward<Convert>(convert));
  // Converters must leave their TypeErrors without the argument's name, or it would appear twice.
  if (!items) prefix_pending_type_error(param);
  return items;
}

// Copies bytes and bytearray in one block instead of converting item by item. An empty result here
// means "not a byte buffer" and sets no error, unlike the other conversions.
std::optional<std::vector<std::uint8_t>> byte_items(PyObject* obj) {
  if (PyBytes_Check(obj)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(obj));
    return std::vector<std::uint8_t>(data, data + PyBytes_GET_SIZE(obj));
  }
  if (PyByteArray_Check(obj)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(obj));
    return std::vector<std::uint8_t>(data, data + PyByteArray_GET_SIZE(obj));
  }
  return std::nullopt;
}

// A new list holding a new object for each item, in order.
template <class T, class Make>
PyObject* new_list(const std::vector<T>& items, Make&& make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (item == nullptr) {
      // Releasing a partly filled list is fine: its remaining slots are null, and the items stored
      // so far go with it.
      Py_DECREF(list);
      return nullptr;
    }
    // Hands the new reference over to the list, so the item is not released here.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

}  // namespace

// The text must contain both parentheses and must outlive the Signature, because doc keeps the
// pointer itself. For "name(a, b)" the inner list is "a, b": the first pass stores "a" and leaves
// " b", the second strips the space and stores "b". An empty list gives no parameters.
Signature::Signature(const char* text_signature) : doc(text_signature) {
  std::string_view sig(text_signature);
  const auto open = sig.find('(');
  const auto close = sig.find(')');
  name = std::string(sig.substr(0, open));
  std::string_view list = sig.substr(open + 1, close - open - 1);
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    params.emplace_back(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** slots) {
  const std::size_t count = sig.params.size();
  // All kMaxParams entries are cleared, not just those in use, because null is how the steps below
  // recognise an unfilled slot. A signature may therefore have at most kMaxParams parameters.
  for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxParams); ++i) slots[i] = nullptr;
  if (static_cast<std::size_t>(nargs) > count) {
    set_type_error(sig.name + "() takes " + std::to_string(count) +
                   " positional arguments but " + std::to_string(nargs) +
                   (nargs == 1 ? " was" : " were") + " given");
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
  const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    std::size_t index = count;
    for (std::size_t j = 0; j < count; ++j) {
      if (PyUnicode_CompareWithASCIIString(key, sig.params[j].c_str()) == 0) {
        index = j;
        break;
      }
    }
    if (index == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                   sig.name.c_str(), key);
      return false;
    }
    // Already filled, either by position or by an earlier keyword.
    if (slots[index] != nullptr) {
      set_type_error(sig.name + "() got multiple values for argument '" + sig.params[index] +
                     "'");
      return false;
    }
    // Keyword values follow the positional ones in args, in the order of kwnames.
    slots[index] = args[nargs + k];
  }
  // Every parameter is required, so any slot still null is an error; all the missing names are
  // gathered to be reported together.
  std::vector<const std::string*> missing;
  for (std::size_t j = 0; j < count; ++j) {
    if (slots[j] == nullptr) missing.push_back(&sig.params[j]);
  }
  if (!missing.empty()) {
    set_type_error(sig.name + "() missing " + std::to_string(missing.size()) +
                   " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                   quoted_name_list(missing));
    return false;
  }
  return true;
}

// Returns a borrowed reference. When creation fails the cache stays null, so the next call tries
// again. Deriving from BaseException means that a Python "except Exception" does not catch the
// fault.
PyObject* fault_type() {
  if (g_fault_type == nullptr) {
    g_fault_type = PyErr_NewExceptionWithDoc(
        "tzr_runtime.FaultException",
        "An internal fault of _tzr_py: a violated invariant, never a problem of the input.",
        PyExc_BaseException, nullptr);
  }
  return g_fault_type;
}

// Returns nullptr in every case, so a caller can write "return raise_fault(...)". Bytes that are
// not valid UTF-8 become replacement characters rather than a decoding error that would hide the
// message.
PyObject* raise_fault(const std::string& message) {
  PyObject* type = fault_type();
  if (type == nullptr) return nullptr;
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                        "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
  return nullptr;
}

PyObject* raise_os_error(const std::string& message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                        "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(PyExc_OSError, text);
  Py_DECREF(text);
  return nullptr;
}

PyObject* raise_not_built(const Signature& sig) {
  PyErr_Format(PyExc_NotImplementedError, "%s is not available in this build yet",
               sig.name.c_str());
  return nullptr;
}

void set_conversion_error(PyObject* obj, const char* param, const char* expected) {
  set_type_error(std::string("argument '") + param + "': '" + type_name_of(obj) +
                 "' object cannot be converted to '" + expected + "'");
}

// The view points into the UTF-8 form cached inside the str object, so it is valid only while obj
// is alive. A str with a lone surrogate has no such form; the resulting UnicodeEncodeError passes
// on without the argument's name.
std::optional<std::string_view> to_text(PyObject* obj, const char* param) {
  if (!PyUnicode_Check(obj)) {
    set_conversion_error(obj, param, "PyString");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) {
    prefix_pending_type_error(param);
    return std::nullopt;
  }
  return std::string_view(utf8, static_cast<std::size_t>(size));
}

// Only bytes and its subclasses are accepted, not bytearray. The view borrows the object's buffer
// and must not outlive it.
std::optional<std::string_view> to_bytes(PyObject* obj, const char* param) {
  if (!PyBytes_Check(obj)) {
    set_conversion_error(obj, param, "PyBytes");
    return std::nullopt;
  }
  return std::string_view(PyBytes_AS_STRING(obj), static_cast<std::size_t>(PyBytes_GET_SIZE(obj)));
}

// The list [1, 2, 300] fails at its third item with OverflowError, while [1, "a"] fails with a
// TypeError that names the argument.
std::optional<std::vector<std::uint8_t>> to_byte_sequence(PyObject* obj, const char* param) {
  if (auto direct = byte_items(obj)) return direct;
  return sequence_items<std::uint8_t>(obj, param, to_byte);
}

// The direct byte copy applies to the inner items only. Passing b"ab" as the outer value reads it
// as the integers 97 and 98, and the first is refused because an int is not a sequence.
std::optional<std::vector<std::vector<std::uint8_t>>> to_byte_sequence_list(PyObject* obj,
                                                                          const char* param) {
  return sequence_items<std::vector<std::uint8_t>>(
      obj, param, [](PyObject* item) -> std::optional<std::vector<std::uint8_t>> {
        if (auto direct = byte_items(item)) return direct;
        if (PyUnicode_Check(item)) {
          PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
          return std::nullopt;
        }
        if (!PySequence_Check(item)) {
          // Written out here because set_conversion_error would add the argument's name, which
          // sequence_items adds afterwards.
          PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'Sequence'",
                       type_name_of(item).c_str());
          return std::nullopt;
        }
        // Each item's own items decide its size; its length is not asked for.
        return read_items<std::uint8_t>(item, -1, to_byte);
      });
}

std::optional<std::vector<std::string>> to_text_list(PyObject* obj, const char* param) {
  return sequence_items<std::string>(obj, param, [](PyObject* item) -> std::optional<std::string> {
    if (!PyUnicode_Check(item)) {
      PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyString'",
                   type_name_of(item).c_str());
      return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
    if (utf8 == nullptr) return std::nullopt;
    // Must be a copy: read_items releases the item right after conversion, and a view could be
    // left pointing at freed memory.
    return std::string(utf8, static_cast<std::size_t>(size));
  });
}

// Decodes strictly, unlike the error texts above: invalid UTF-8 returns nullptr with
// UnicodeDecodeError set.
PyObject* new_text(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
}

PyObject* new_bytes(std::span<const std::uint8_t> bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* new_text_list(const std::vector<std::string>& items) {
  return new_list(items, [](const std::string& text) { return new_text(text); });
}

PyObject* new_bytes_list(const std::vector<std::vector<std::uint8_t>>& items) {
  return new_list(items, [](const std::vector<std::uint8_t>& bytes) { return new_bytes(bytes); });
}

}  // namespace tzr::bindings

// Reading a FRU description: libfyaml parses the YAML 1.2 (or JSON) text
// into events, which become a small tree of nodes that keep their line and
// column; the tree is then read key by key into a Description_T. Plain
// scalars are resolved as YAML 1.2's core schema says (null, true/false,
// integers in decimal, 0x hex and 0o octal); quoted ones are strings.
// Aliases, tags, complex keys, duplicate keys and a second document are
// refused: a description says each thing once, in plain words.
#include <libfyaml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fru/description.h"
#include "fru/description_parts.h"
#include "fru/fru_edit.h"

namespace description {
namespace {

// The root is read at depth 0 and a collection at depth 24 is refused, so 24 mappings or lists may
// nest, with scalars inside the innermost. The size limit is 1048576 bytes, and a text of exactly
// that length still passes.
enum { MAX_DEPTH = 24, MAX_DESCRIPTION = 1 << 20 };

// One value of the text, owning its children by value. Members hands out pointers into items, so a
// finished tree must be neither changed nor destroyed while the reader works on it.
struct Node {
  enum Kind { Scalar, Map, Seq } kind = Scalar;
  std::string text;   // a scalar's value
  // Decides whether the text may mean null, a flag or a number: 12 is an integer, while "12" in
  // quotes stays a string of two characters.
  bool plain = false; // a plain scalar (resolved by the core schema), not quoted
  // Counted from 1; both are 0 when libfyaml gave no mark for the event.
  int line = 0, column = 0;
  // For {a: 1, b: 2} this holds a, 1, b, 2, so even indexes are keys and each value sits one past
  // its key.
  std::vector<Node> items; // a map: key, value, key, value...; a sequence: its items
};

// ---- From libfyaml's events to nodes --------------------------------------

struct EventReader {
  // Borrowed: ReadTree creates the parser and destroys it.
  fy_parser *parser = nullptr;
  Error *error = nullptr;

  // libfyaml's marks count lines and columns from 0, hence the + 1; without a mark the place
  // becomes 0, 0. The result is false in every case, so a caller can record the refusal and pass
  // it on in one expression.
  bool Fail(const fy_mark *pMark, const std::string &Text) {
    error->place.line = pMark != nullptr ? pMark->line + 1 : 0;
    error->place.column = pMark != nullptr ? pMark->column + 1 : 0;
    error->text = Text;
    return false;
  }

  // One node from its first event on (Event is freed here); false after a
  // refusal.
  bool ReadNode(fy_event *Event, Node *pNode, int Depth) {
    const fy_mark *pMark = fy_event_start_mark(Event);
    pNode->line = pMark != nullptr ? pMark->line + 1 : 0;
    pNode->column = pMark != nullptr ? pMark->column + 1 : 0;
    fy_token *pAnchor = nullptr, *pTag = nullptr;
    bool Ok = true;
    switch (Event->type) {
    case FYET_ALIAS:
      Ok = Fail(pMark, "an alias (*name): a description says each value where it belongs");
      break;
    case FYET_SCALAR: {
      // Anchor and tag are only noted here. The checks after the switch refuse them, the same way
      // for scalars and collections.
      pAnchor = Event->scalar.anchor;
      pTag = Event->scalar.tag;
      size_t Length = 0;
      const char *pText = fy_token_get_text(Event->scalar.value, &Length);
      pNode->kind = Node::Scalar;
      // The token's text comes with a length, so it is copied by length and not up to a zero byte.
      // The copy lets the node outlive the event.
      pNode->text.assign(pText != nullptr ? pText : "", pText != nullptr ? Length : 0);
      pNode->plain = fy_token_scalar_style(Event->scalar.value) == FYSS_PLAIN;
      break;
    }
    case FYET_MAPPING_START:
    case FYET_SEQUENCE_START: {
      // Kept in a local because the event is already freed when the loop below needs to know
      // whether it is filling a mapping or a list.
      bool IsMap = Event->type == FYET_MAPPING_START;
      pAnchor = IsMap ? Event->mapping_start.anchor : Event->sequence_start.anchor;
      pTag = IsMap ? Event->mapping_start.tag : Event->sequence_start.tag;
      pNode->kind = IsMap ? Node::Map : Node::Seq;
      // Tested before any child is read, which bounds the recursion of ReadNode whatever the input
      // nests.
      if (Depth >= MAX_DEPTH) {
        Ok = Fail(pMark, "nested deeper than a description goes");
        break;
      }
      // Leaves the switch before any child is read; the checks below it then refuse the anchor or
      // tag and free the event.
      if (pTag != nullptr || pAnchor != nullptr)
        break;
      // The returns in the loop do not pass the release at the end of the method, so the event
      // goes now. Nothing taken from it, pMark, pAnchor and pTag included, may be used from here
      // on.
      fy_parser_event_free(parser, Event);
      for (;;) {
        fy_event *pNext = fy_parser_parse(parser);
        // No text is set in this case. ReadTree tells a parser error from a refusal of the
        // reader's own by that empty text, and takes the message from FirstError instead.
        if (pNext == nullptr)
          return false; // the parser's own error, collected
        // A nested collection consumes its own end event inside the recursive call, so an end seen
        // here closes this node.
        if (pNext->type == FYET_MAPPING_END || pNext->type == FYET_SEQUENCE_END) {
          fy_parser_event_free(parser, pNext);
          return true;
        }
        Node Item;
        if (!ReadNode(pNext, &Item, Depth + 1))
          return false;
        // An even count means the new item is a key: with 0 items a key comes next, with 1 its
        // value, with 2 a key again. The test has to run before the push.
        if (IsMap && pNode->items.size() % 2 == 0) {
          if (Item.kind != Node::Scalar) {
            error->place.line = Item.line;
            error->place.column = Item.column;
            error->text = "a key that is a mapping or a list: keys are words";
            return false;
          }
          // Keys are compared by text alone, so 1 and "1" count as the same key. Members relies on
          // this: it stores values by key and would otherwise let a later one silently replace an
          // earlier one.
          for (size_t k = 0; k < pNode->items.size(); k += 2)
            if (pNode->items[k].text == Item.text) {
              error->place.line = Item.line;
              error->place.column = Item.column;
              error->text = "the key \"" + Item.text + "\" is given twice";
              return false;
            }
        }
        pNode->items.push_back(std::move(Item));
      }
    }
    default:
      Ok = Fail(pMark, "not a YAML value");
      break;
    }
    // The test of Ok keeps the first refusal, such as one for depth, from being overwritten. A
    // value with both an anchor and a tag is reported for its anchor.
    if (Ok && pAnchor != nullptr)
      Ok = Fail(pMark, "an anchor (&name): a description says each value where it belongs");
    if (Ok && pTag != nullptr)
      Ok = Fail(pMark, "a tag (!...): the keys say what each value is");
    // Scalars, aliases and refused collections end here; a collection that was read has returned
    // from its loop.
    fy_parser_event_free(parser, Event);
    return Ok;
  }
};

// The first error libfyaml reports, from its diagnostic line
// ("<input>:LINE:COLUMN: error: TEXT"). Its collected-errors list is not
// used: this version keeps what it collects past the parser's end.
struct FirstError {
  // Set by the first error line, after which TakeDiagnostic ignores the rest.
  bool got = false;
  // Taken as libfyaml prints them, without the + 1 that Fail adds to marks; both stay 0 if the
  // line carries no position.
  int line = 0, column = 0;
  std::string text;
};

// Called by libfyaml for its diagnostic output, with the FirstError that ReadTree registered as
// pUser. The buffer is copied by its length before it is searched.
void TakeDiagnostic(fy_diag *, void *pUser, const char *pBuffer, size_t Length) {
  FirstError *pFirst = static_cast<FirstError *>(pUser);
  std::string Line(pBuffer, Length);
  size_t At = Line.find(": error: ");
  // Output without ": error: " is skipped, and so is everything after the first error, since later
  // ones often only follow from it.
  if (pFirst->got || At == std::string::npos)
    return;
  pFirst->got = true;
  // The marker ": error: " is 9 characters long, so the message begins 9 past its start.
  pFirst->text = Line.substr(At + 9);
  while (!pFirst->text.empty() && (pFirst->text.back() == '\n' || pFirst->text.back() == '\r'))
    pFirst->text.pop_back();
  /* ":LINE:COLUMN" just before it */
  size_t Colon2 = Line.rfind(':', At - 1), Colon1 = Colon2 == 0 || Colon2 == std::string::npos
                                                        ? std::string::npos
                                                        : Line.rfind(':', Colon2 - 1);
  if (Colon1 != std::string::npos) {
    pFirst->line = atoi(Line.c_str() + Colon1 + 1);
    pFirst->column = atoi(Line.c_str() + Colon2 + 1);
  }
}

// The document's one root node; false with *pError.
bool ReadTree(const char *pText, size_t Length, Node *pRoot, Error *pError) {
  // Checked before the scan and the parser see any of the text. The refusal sets no line, as it
  // concerns the whole input.
  if (Length > MAX_DESCRIPTION) {
    pError->text = "the description is larger than 1 MiB";
    return false;
  }
  /* A directive (%YAML, %TAG): a description needs none, and this version of
     the parser can loop for ever on one met inside a document. */
  for (size_t i = 0, Line = 1; i < Length; i++) {
    // Read as unsigned bytes: where char is signed, a byte such as 0xC2 would be negative and
    // never equal the constants below.
    const unsigned char *p = (const unsigned char *)pText;
    /* after a line break: \n, \r, U+0085, U+2028, U+2029 */
    bool LineStart =
        i == 0 || p[i - 1] == '\n' || p[i - 1] == '\r' ||
        (i >= 2 && p[i - 2] == 0xC2 && p[i - 1] == 0x85) ||
        (i >= 3 && p[i - 3] == 0xE2 && p[i - 2] == 0x80 && (p[i - 1] == 0xA8 || p[i - 1] == 0xA9));
    // Only a % in the first column counts; an indented one goes on to the parser.
    if (pText[i] == '%' && LineStart) {
      pError->place.line = (int)Line;
      pError->place.column = 1;
      pError->text = "a directive (%...): a description needs none";
      return false;
    }
    // Added after the test, so a % is reported on its own line: in "a: 1" followed by \n and "%X",
    // the \n raises the count to 2 before the % is reached. A \r\n pair counts once.
    Line += pText[i] == '\n';
  }
  // pDiag keeps this object's address as its user pointer, so it has to live until the diagnostics
  // are released at the end of the function.
  FirstError First;
  fy_diag_cfg DiagCfg;
  fy_diag_cfg_default(&DiagCfg);
  // With no stream set, the diagnostics go to TakeDiagnostic alone.
  DiagCfg.fp = nullptr;
  DiagCfg.output_fn = TakeDiagnostic;
  DiagCfg.user = &First;
  // TakeDiagnostic depends on these settings: position and type put ":LINE:COLUMN" and ": error: "
  // into the line, and colour codes could break up the text it searches for.
  DiagCfg.colorize = false;
  DiagCfg.show_source = false;
  DiagCfg.show_position = true;
  DiagCfg.show_type = true;
  DiagCfg.show_module = false;
  fy_diag *pDiag = fy_diag_create(&DiagCfg);
  // Nothing but the failed create has happened yet, so there is nothing to release on this return.
  if (pDiag == nullptr) {
    pError->text = "out of memory";
    return false;
  }
  fy_parse_cfg Cfg;
  memset(&Cfg, 0, sizeof Cfg);
  // JSON mode is off, and JSON text is read as YAML 1.2's flow style. This way both forms go
  // through the same events and the same checks.
  Cfg.flags = (fy_parse_cfg_flags)(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
  Cfg.diag = pDiag;
  fy_parser *pParser = fy_parser_create(&Cfg);
  EventReader Reader;
  Reader.parser = pParser;
  Reader.error = pError;
  // A parser that could not be created skips the loop and is reported with the stream errors
  // below. libfyaml reads pText in place, so the text must stay put until the parser is destroyed.
  bool Ok = pParser != nullptr && fy_parser_set_string(pParser, pText, Length) == 0;
  int Documents = 0;
  bool Refused = false;
  while (Ok) {
    fy_event *pEvent = fy_parser_parse(pParser);
    // Either the end of the input or an error; the check of the stream error after the loop tells
    // which.
    if (pEvent == nullptr)
      break;
    // The counter only moves on a document start, because && stops before it for other events; it
    // also tells the empty-input check below whether a document was seen.
    if (pEvent->type == FYET_DOCUMENT_START && ++Documents > 1) {
      // Fail returns false, so the negation sets Refused to true.
      Refused = !Reader.Fail(fy_event_start_mark(pEvent),
                             "a second document: a description is one document");
      fy_parser_event_free(pParser, pEvent);
      break;
    }
    if (pEvent->type == FYET_SCALAR || pEvent->type == FYET_MAPPING_START ||
        pEvent->type == FYET_SEQUENCE_START || pEvent->type == FYET_ALIAS) {
      // ReadNode frees the event whether it succeeds or not, which is why this branch must not
      // reach the release at the bottom of the loop.
      if (!Reader.ReadNode(pEvent, pRoot, 0)) {
        // A refusal has left its text in pError. An empty text means the parser itself failed, and
        // the message is then taken from FirstError.
        Refused = !pError->text.empty();
        break;
      }
      continue;
    }
    fy_parser_event_free(pParser, pEvent);
  }
  bool StreamError = pParser == nullptr || fy_parser_get_stream_error(pParser);
  // Skipped after a refusal, so that its exact text and place are not replaced by a parser
  // message.
  if (!Refused && StreamError) {
    pError->text = First.got ? First.text : "not YAML";
    pError->place.line = First.line;
    pError->place.column = First.column;
    Refused = true;
  }
  // Without this check the untouched root, an unquoted-flag-less empty scalar, would reach
  // ReadDocument and be refused there as "a string", which would mislead.
  if (!Refused && Documents == 0) {
    pError->text = "the description is empty";
    Refused = true;
  }
  // The parser goes before the diagnostics object it was configured with. Every path that has
  // created a parser comes through here.
  if (pParser != nullptr)
    fy_parser_destroy(pParser);
  fy_diag_unref(pDiag);
  return !Refused;
}

// ---- Values ---------------------------------------------------------------

bool IsNull(const Node &N) {
  // An empty plain scalar counts, so "chassis:" with nothing after it is null, while a quoted ""
  // is an empty string. Only the listed spellings match; nULL is a string.
  return N.kind == Node::Scalar && N.plain &&
         (N.text.empty() || N.text == "~" || N.text == "null" || N.text == "Null" ||
          N.text == "NULL");
}

// A plain scalar's integer (YAML 1.2 core schema): 1 when it is one, 0 when
// it is some other scalar, -1 when it is an integer outside what a long long
// holds.
int IntegerOf(const Node &N, long long *pValue) {
  // *pValue is written only when the result is 1. Callers that test for != 0 therefore treat an
  // integer that is too large as a number, but must not use the value.
  if (N.kind != Node::Scalar || !N.plain || N.text.empty())
    return 0;
  const std::string &t = N.text;
  size_t i = 0;
  bool Negative = false;
  int Base = 10;
  // A sign goes with decimal only: in -0x10 the x is no decimal digit, so the scalar is a string.
  // A leading zero does not mean octal: 010 is ten and 0o10 is eight.
  if (t[0] == '-' || t[0] == '+') {
    Negative = t[0] == '-';
    i = 1;
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o')) {
    Base = t[1] == 'x' ? 16 : 8;
    i = 2;
  }
  // A sign with nothing after it is a string.
  if (i >= t.size())
    return 0;
  unsigned long long Value = 0;
  for (; i < t.size(); i++) {
    // HexDigit serves all three bases; the comparison with Base turns away an "a" in a decimal
    // number or an 8 in an octal one.
    int Digit = HexDigit(t[i]);
    if (Digit < 0 || Digit >= Base)
      return 0;
    // Tested before multiplying, so Value cannot overflow. With 922337203685477580 so far, a next
    // digit 7 gives a limit of 922337203685477580 and passes, making the largest long long; a
    // digit 8 gives a limit one lower and is refused.
    if (Value > (0x7FFFFFFFFFFFFFFFULL - (unsigned)Digit) / (unsigned)Base)
      return -1;
    Value = Value * (unsigned)Base + (unsigned)Digit;
  }
  *pValue = Negative ? -(long long)Value : (long long)Value;
  return 1;
}

bool BoolOf(const Node &N, bool *pValue) {
  if (N.kind != Node::Scalar || !N.plain)
    return false;
  // Three spellings of each word and no others: yes, no, on and off are strings. *pValue stays
  // untouched when the result is false.
  if (N.text == "true" || N.text == "True" || N.text == "TRUE")
    *pValue = true;
  else if (N.text == "false" || N.text == "False" || N.text == "FALSE")
    *pValue = false;
  else
    return false;
  return true;
}

// What a node is, for a refusal: "a number", "a list".
const char *KindOf(const Node &N) {
  // Both locals only receive what the tests write; the value itself is not wanted.
  long long Value;
  bool Flag;
  if (N.kind == Node::Map)
    return "a mapping";
  if (N.kind == Node::Seq)
    return "a list";
  if (IsNull(N))
    return "null";
  // Includes the result -1, so an integer too large to hold is still called a number.
  if (IntegerOf(N, &Value) != 0)
    return "a number";
  if (BoolOf(N, &Flag))
    return "true or false";
  return "a string";
}

// ---- The reader -----------------------------------------------------------

struct Reader {
  // Borrowed from the caller of DescriptionRead. The methods return as soon as something is
  // refused, so the first refusal is the one reported.
  Error *error;

  // N supplies the line and column, Path the dotted name of the value. False is returned in every
  // case, so a method can end with this call.
  bool Fail(const Node &N, const std::string &Path, const std::string &Text) {
    error->place.path = Path;
    error->place.line = N.line;
    error->place.column = N.column;
    error->text = Text;
    return false;
  }
  // Copies path and position instead of pointing at the node, so a Place stays usable once the
  // tree is gone.
  Place At(const Node &N, const std::string &Path) { return Place{Path, N.line, N.column}; }

  // The members of a mapping, each checked against Known (null-terminated);
  // false after refusing an unknown key or a value that is no mapping.
  bool Members(const Node &N, const std::string &Path, const char *const *Known,
               std::map<std::string, const Node *> *pOut) {
    // The map filled here points into N's items. Callers test count() before they use [], because
    // [] on an absent key would insert a null pointer.
    if (N.kind != Node::Map)
      return Fail(N, Path, std::string("must be a mapping, not ") + KindOf(N));
    for (size_t k = 0; k + 1 < N.items.size(); k += 2) {
      const std::string &Key = N.items[k].text;
      bool Found = false;
      for (const char *const *p = Known; *p != nullptr && !Found; p++)
        Found = Key == *p;
      // Refused at the key's own position, as the key is what is wrong and its value may stand on
      // another line.
      if (!Found)
        return Fail(N.items[k], Join(Path, Key), "no such key" + KnownKeys(Known));
      (*pOut)[Key] = &N.items[k + 1];
    }
    return true;
  }

  // Lists the permitted keys for the refusal, as in " (known here: offset, size)"; the first one
  // goes without a comma.
  static std::string KnownKeys(const char *const *Known) {
    std::string Text = " (known here: ";
    for (const char *const *p = Known; *p != nullptr; p++)
      Text += std::string(p == Known ? "" : ", ") + *p;
    return Text + ")";
  }

  bool Integer(const Node &N, const std::string &Path, long long Min, long long Max,
               long long *pValue) {
    int Kind = IntegerOf(N, pValue);
    if (Kind == 0)
      return Fail(N, Path, std::string("must be a number, not ") + KindOf(N));
    // Kind < 0 has to be tested first: IntegerOf has not written *pValue in that case.
    if (Kind < 0 || *pValue < Min || *pValue > Max)
      return Fail(N, Path,
                  "is " + N.text + ", outside " + std::to_string(Min) + " to " +
                      std::to_string(Max));
    return true;
  }
  // The cast to T does not check anything, so Max must fit T: callers pass 15 or 255 for a BYTE. A
  // negative number fails the lower bound of 0.
  template <typename T>
  bool Unsigned(const Node &N, const std::string &Path, long long Max, T *pValue) {
    long long Value;
    if (!Integer(N, Path, 0, Max, &Value))
      return false;
    *pValue = (T)Value;
    return true;
  }
  // For optional members. The inner call receives a plain T pointer and so picks the overload
  // above; the optional is assigned only once the value has passed, and stays as it was on a
  // refusal.
  template <typename T>
  bool Unsigned(const Node &N, const std::string &Path, long long Max, std::optional<T> *pValue) {
    T Value;
    if (!Unsigned(N, Path, Max, &Value))
      return false;
    *pValue = Value;
    return true;
  }

  bool String(const Node &N, const std::string &Path, std::string *pValue) {
    // Any scalar but null is taken with its text as written, so an unquoted 0012 stays "0012" and
    // does not become 12. An empty string has to be quoted, since an empty plain scalar is null.
    if (N.kind != Node::Scalar || IsNull(N))
      return Fail(N, Path, std::string("must be a string, not ") + KindOf(N));
    *pValue = N.text;
    return true;
  }

  bool Hex(const Node &N, const std::string &Path, size_t Max, std::vector<BYTE> *pBytes) {
    std::string Text;
    // Goes through String, so unquoted digits such as 0102 are read as hex text and not as a
    // number.
    if (!String(N, Path, &Text))
      return false;
    std::string Why;
    if (!Unhex(Text, pBytes, &Why))
      return Fail(N, Path, Why);
    // Max counts decoded bytes, not digits, and can only be compared after Unhex.
    if (pBytes->size() > Max)
      return Fail(N, Path,
                  "holds " + std::to_string(pBytes->size()) + " bytes, at most " +
                      std::to_string(Max) + " fit");
    return true;
  }

  // An area's offset or size: a multiple of 8 from 8 to 2040.
  bool Units(const Node &N, const std::string &Path, std::optional<DWORD> *pValue) {
    DWORD Value;
    if (!Unsigned(N, Path, FRU_MAX_AREA_LENGTH, &Value))
      return false;
    // Zero needs its own test because 0 % 8 is 0 as well. So 16 passes and 12 is refused.
    if (Value == 0 || Value % FRU_AREA_UNIT != 0)
      return Fail(N, Path, "is " + N.text + ", not a multiple of 8 from 8 to 2040");
    *pValue = Value;
    return true;
  }

  // ---- Fields ----

  bool ReadField(const Node &N, const std::string &Path, Field *pField) {
    // Accepts a bare scalar or a mapping with encoding and value. The bare form leaves the
    // encoding at the Field's default.
    pField->given = true;
    pField->place = At(N, Path);
    std::string Why;
    // Null is excluded here and falls through to the test for a mapping, which refuses it by name.
    if (N.kind == Node::Scalar && !IsNull(N)) {
      pField->value = N.text;
      // CheckFieldText's success ends the expression; Fail runs only after it has returned false
      // and filled Why.
      return CheckFieldText(*pField, &Why) || Fail(N, Path, Why);
    }
    static const char *const KEYS[] = {"encoding", "value", nullptr};
    std::map<std::string, const Node *> M;
    if (N.kind != Node::Map)
      return Fail(N, Path, std::string("must be a string or {encoding, value}, not ") + KindOf(N));
    if (!Members(N, Path, KEYS, &M))
      return false;
    if (M.count("value") == 0)
      return Fail(N, Path, "has no value");
    // Read before the value, because the encoding decides whether the value is text or hex digits.
    if (M.count("encoding") != 0) {
      std::string Name;
      if (!String(*M["encoding"], Join(Path, "encoding"), &Name))
        return false;
      if (!EncodingByName(Name, &pField->encoding))
        return Fail(*M["encoding"], Join(Path, "encoding"),
                    "is \"" + Name +
                        "\"; the encodings are text, unicode, bcd_plus, ascii6 and "
                        "binary");
    }
    const Node &Value = *M["value"];
    if (pField->encoding == Encoding::Binary) {
      std::vector<BYTE> Bytes;
      if (!Hex(Value, Join(Path, "value"), FRU_MAX_FIELD_LENGTH, &Bytes))
        return false;
      // The string now holds raw bytes, zero bytes possibly among them, so its length has to come
      // from size().
      pField->value.assign(Bytes.begin(), Bytes.end());
    } else if (!String(Value, Join(Path, "value"), &pField->value)) {
      return false;
    }
    if (!CheckFieldText(*pField, &Why))
      return Fail(Value, Join(Path, "value"), Why);
    // Moves the place from the whole mapping to the value inside it, now that the value has been
    // accepted.
    pField->place = At(Value, Join(Path, "value"));
    return true;
  }

  bool ReadInfoArea(const Node &N, INT16 Area, InfoArea *pArea) {
    const std::string Path = FruAreaKey(Area);
    pArea->place = At(N, Path);
    // A null area is recorded as Null, which is distinct from an area the description does not
    // mention; SettleOffset treats the two differently.
    if (IsNull(N)) {
      pArea->presence = Presence::Null;
      return true;
    }
    pArea->presence = Presence::Given;
    // These lists decide what is accepted, the code below what is used: warnings passes without
    // being read. A predefined field's key must be spelled here as FruFieldKey returns it, or it
    // would be refused as unknown.
    static const char *const CHASSIS[] = {"offset",    "size",     "format_version", "type",
                                          "type_name", "part",     "serial",         "custom",
                                          "pad",       "warnings", nullptr};
    static const char *const BOARD[] = {
        "offset", "size",     "format_version", "language", "mfg_minutes", "mfg_date",
        "mfg",    "product",  "serial",         "part",     "fileid",      "custom",
        "pad",    "warnings", nullptr};
    static const char *const PRODUCT[] = {
        "offset", "size",  "format_version", "language", "mfg", "name",     "part", "version",
        "serial", "asset", "fileid",         "custom",   "pad", "warnings", nullptr};
    std::map<std::string, const Node *> M;
    if (!Members(N, Path,
                 Area == FRU_AREA_CHASSIS ? CHASSIS
                 : Area == FRU_AREA_BOARD ? BOARD
                                          : PRODUCT,
                 &M))
      return false;
    if (M.count("offset") != 0) {
      pArea->offsetPlace = At(*M["offset"], Path + ".offset");
      if (!Units(*M["offset"], Path + ".offset", &pArea->offset))
        return false;
    }
    if (M.count("size") != 0) {
      pArea->sizePlace = At(*M["size"], Path + ".size");
      if (!Units(*M["size"], Path + ".size", &pArea->size))
        return false;
    }
    if (M.count("format_version") != 0) {
      if (!Unsigned(*M["format_version"], Path + ".format_version", 15, &pArea->version))
        return false;
      // Values of 16 and up are already refused as out of range, so this one answers for 0 and for
      // 2 to 15.
      if (*pArea->version != 1)
        return Fail(*M["format_version"], Path + ".format_version",
                    "is " + M["format_version"]->text + "; an info area's format version is 1");
    }
    // CHASSIS lists no language, so Members has refused that key for a chassis and this step does
    // nothing there.
    if (M.count("language") != 0 &&
        !Unsigned(*M["language"], Path + ".language", 255, &pArea->language))
      return false;
    if (Area == FRU_AREA_CHASSIS && !ReadChassisType(M, pArea))
      return false;
    if (Area == FRU_AREA_BOARD && !ReadBoardDate(M, pArea))
      return false;
    // The index i is both the argument that yields the key and the slot in fields, so the two
    // orders have to match. A key that is absent leaves its slot not given.
    WORD Predefined = FruPredefinedFields(Area);
    for (WORD i = 0; i < Predefined; i++) {
      const char *Key = FruFieldKey(Area, i);
      if (M.count(Key) == 0)
        continue;
      // Caught before ReadField so that the message can say how to write an empty field.
      if (IsNull(*M[Key]))
        return Fail(*M[Key], Path + "." + Key,
                    "is null; every predefined field is there (\"\" for an empty one)");
      if (!ReadField(*M[Key], Path + "." + Key, &pArea->fields[i]))
        return false;
    }
    if (M.count("pad") != 0) {
      // Read into a local first, so the member is set only when the digits have been accepted.
      std::vector<BYTE> Pad;
      pArea->padPlace = At(*M["pad"], Path + ".pad");
      if (!Hex(*M["pad"], Path + ".pad", FRU_MAX_AREA_LENGTH, &Pad))
        return false;
      pArea->pad = Pad;
    }
    if (M.count("custom") != 0) {
      const Node &L = *M["custom"];
      if (L.kind != Node::Seq)
        return Fail(L, Path + ".custom", std::string("must be a list, not ") + KindOf(L));
      // Tells "custom: []", a list given as empty, from a description without the key.
      pArea->customGiven = true;
      for (size_t i = 0; i < L.items.size(); i++) {
        Field F;
        if (!ReadField(L.items[i], Path + ".custom[" + std::to_string(i) + "]", &F))
          return false;
        pArea->custom.push_back(F);
      }
    }
    return true;
  }

  // type: a number or a name; type_name, the name beside it, must agree.
  bool ReadChassisType(std::map<std::string, const Node *> &M, InfoArea *pArea) {
    // The order matters: type is read first so that type_name can be compared with it, and so that
    // the word "unknown" has a number to stand beside.
    for (const char *Key : {"type", "type_name"}) {
      if (M.count(Key) == 0)
        continue;
      const Node &N = *M[Key];
      std::string Path = std::string("chassis.") + Key;
      BYTE Type = 0;
      long long Number;
      // Only type may be a number. A result of -1 also enters here, so that Unsigned reports the
      // range; digits under type_name are looked up as a name.
      if (IntegerOf(N, &Number) != 0 && std::string(Key) == "type") {
        if (!Unsigned(N, Path, 255, &Type))
          return false;
      } else if (N.kind == Node::Scalar && !IsNull(N)) {
        if (N.text == "unknown" && std::string(Key) == "type_name" && pArea->chassisType &&
            FruChassisTypeName(*pArea->chassisType) == nullptr)
          continue; // how --json names a type the list has no name for
        if (!FruChassisTypeByName(N.text.c_str(), &Type))
          return Fail(N, Path, "\"" + N.text + "\" is no chassis type's name");
      } else {
        return Fail(N, Path, std::string("must be a number or a name, not ") + KindOf(N));
      }
      // With type: 1 and a type_name that belongs to type 2, the second pass finds 1 stored and
      // refuses.
      if (pArea->chassisType && *pArea->chassisType != Type)
        return Fail(N, Path,
                    "names type " + std::to_string(Type) + ", chassis.type says " +
                        std::to_string(*pArea->chassisType) + ": give one of them");
      pArea->chassisType = Type;
    }
    return true;
  }

  // mfg_minutes and mfg_date say the same thing: either, or both agreeing.
  bool ReadBoardDate(std::map<std::string, const Node *> &M, InfoArea *pArea) {
    if (M.count("mfg_minutes") != 0) {
      pArea->datePlace = At(*M["mfg_minutes"], "board.mfg_minutes");
      // Three bytes of minutes: 16777215 minutes are 11650 days, 20 hours and 15 minutes, which
      // from the start of 1996 gives the last date named in the message below.
      if (!Unsigned(*M["mfg_minutes"], "board.mfg_minutes", 0xFFFFFF, &pArea->minutes))
        return false;
    }
    if (M.count("mfg_date") == 0)
      return true;
    const Node &N = *M["mfg_date"];
    // Null keeps this 0, so mfg_date: null agrees with mfg_minutes: 0 and with no other count.
    DWORD Minutes = 0;
    if (!IsNull(N)) {
      std::string Text;
      if (!String(N, "board.mfg_date", &Text))
        return false;
      if (Text == "now") {
        // The current time is not known to equal the minutes given, so the two cannot be checked
        // against each other. On its own, "now" sets dateNow and leaves minutes empty.
        if (pArea->minutes)
          return Fail(N, "board.mfg_date", "is \"now\" beside board.mfg_minutes: give one");
        pArea->dateNow = true;
        pArea->datePlace = At(N, "board.mfg_date");
        return true;
      }
      // A date that comes to 0 minutes is refused because 0 is what null stands for here.
      if (!FruIsoDateToMinutes(Text.c_str(), &Minutes) || Minutes == 0)
        return Fail(N, "board.mfg_date",
                    "\"" + Text +
                        "\" is no date from 1996-01-01T00:01Z to 2027-11-24T20:15Z "
                        "(YYYY-MM-DD[THH:MM[:SS]][Z]), null or \"now\"");
    }
    if (pArea->minutes && *pArea->minutes != Minutes)
      return Fail(N, "board.mfg_date",
                  "says " + std::to_string(Minutes) + " minutes, board.mfg_minutes " +
                      std::to_string(*pArea->minutes) + ": give one of them");
    pArea->minutes = Minutes;
    pArea->datePlace = At(N, "board.mfg_date");
    return true;
  }

  bool ReadInternalUse(const Node &N, InternalUse *pArea) {
    pArea->place = At(N, "internal_use");
    if (IsNull(N)) {
      pArea->presence = Presence::Null;
      return true;
    }
    // Set before the members are read, so even an empty mapping counts as giving the area.
    pArea->presence = Presence::Given;
    static const char *const KEYS[] = {"offset", "size",     "format_version",
                                       "data",   "warnings", nullptr};
    std::map<std::string, const Node *> M;
    if (!Members(N, "internal_use", KEYS, &M))
      return false;
    if (M.count("offset") != 0) {
      pArea->offsetPlace = At(*M["offset"], "internal_use.offset");
      if (!Units(*M["offset"], "internal_use.offset", &pArea->offset))
        return false;
    }
    if (M.count("size") != 0) {
      DWORD Size;
      // Counted in single bytes, unlike an info area's size, which goes through Units: 13 is
      // accepted here.
      if (!Unsigned(*M["size"], "internal_use.size", 0xFFFF, &Size))
        return false;
      if (Size == 0)
        return Fail(*M["size"], "internal_use.size", "is 0; the area holds its version byte");
      pArea->size = Size;
    }
    if (M.count("format_version") != 0 &&
        !Unsigned(*M["format_version"], "internal_use.format_version", 255, &pArea->version))
      return false;
    if (M.count("data") != 0) {
      std::vector<BYTE> Data;
      if (!Hex(*M["data"], "internal_use.data", 0xFFFF, &Data))
        return false;
      pArea->data = Data;
    }
    return true;
  }

  bool ReadMultiRecord(const Node &N, MultiRecord *pArea) {
    pArea->place = At(N, "multirecord");
    if (IsNull(N)) {
      pArea->presence = Presence::Null;
      return true;
    }
    pArea->presence = Presence::Given;
    static const char *const KEYS[] = {"offset", "size", "records", nullptr};
    std::map<std::string, const Node *> M;
    if (!Members(N, "multirecord", KEYS, &M))
      return false;
    if (M.count("offset") != 0) {
      pArea->offsetPlace = At(*M["offset"], "multirecord.offset");
      if (!Units(*M["offset"], "multirecord.offset", &pArea->offset))
        return false;
    }
    if (M.count("size") != 0) {
      DWORD Size; /* what the records make; said by --json, not taken */
      if (!Unsigned(*M["size"], "multirecord.size", 0xFFFF, &Size))
        return false;
    }
    // Leaves recordsGiven false, so a mapping with only an offset is told apart from one that
    // lists records. An empty list is refused below.
    if (M.count("records") == 0)
      return true;
    const Node &L = *M["records"];
    if (L.kind != Node::Seq)
      return Fail(L, "multirecord.records", std::string("must be a list, not ") + KindOf(L));
    if (L.items.empty())
      return Fail(L, "multirecord.records",
                  "is empty: the area holds one record at least (multirecord: null removes it)");
    pArea->recordsGiven = true;
    for (size_t i = 0; i < L.items.size(); i++) {
      // A fresh record each time, so nothing carries over from the one before; the index in its
      // path counts from 0.
      Record R;
      if (!ReadRecord(L.items[i], "multirecord.records[" + std::to_string(i) + "]", &R))
        return false;
      pArea->records.push_back(R);
    }
    return true;
  }

  // Defined after the key tables and RecordTypeByName, which it needs.
  bool ReadRecord(const Node &N, const std::string &Path, Record *pRecord);

  // Only collects the offsets' nodes, indexed by area, with null for a key that is absent.
  // SettleOffset judges them later, against what the areas say themselves.
  bool ReadHeader(const Node &N, Description *pDesc, const Node *pOffsets[FRU_AREA_COUNT]) {
    static const char *const KEYS[] = {"format_version", "internal_use", "chassis", "board",
                                       "product",        "multirecord",  nullptr};
    std::map<std::string, const Node *> M;
    if (!Members(N, "header", KEYS, &M))
      return false;
    if (M.count("format_version") != 0) {
      BYTE Version;
      if (!Unsigned(*M["format_version"], "header.format_version", 15, &Version))
        return false;
      if (Version != 1)
        return Fail(*M["format_version"], "header.format_version",
                    "is " + M["format_version"]->text +
                        "; the common header's format version is 1");
      pDesc->headerVersion = Version;
    }
    for (INT16 i = 0; i < FRU_AREA_COUNT; i++)
      pOffsets[i] = M.count(FruAreaKey(i)) != 0 ? M[FruAreaKey(i)] : nullptr;
    return true;
  }

  // The header's offset of an area beside the area's own: they must agree.
  bool SettleOffset(const Node *pHeader, INT16 Area, Presence *pPresence,
                    std::optional<DWORD> *pOffset, Place *pPlace) {
    if (pHeader == nullptr)
      return true;
    std::string Path = std::string("header.") + FruAreaKey(Area);
    // A null offset says that the area is not there. It agrees with an area that is null or not
    // mentioned and contradicts one that is given.
    if (IsNull(*pHeader)) {
      if (*pPresence == Presence::Given)
        return Fail(*pHeader, Path,
                    std::string("is null, but the description gives the ") + FruAreaName(Area));
      *pPresence = Presence::Null;
      return true;
    }
    std::optional<DWORD> Offset;
    if (!Units(*pHeader, Path, &Offset))
      return false;
    if (*pPresence == Presence::Null)
      return Fail(*pHeader, Path,
                  std::string("gives an offset, but ") + FruAreaKey(Area) + " is null");
    // With header.board 64 and board.offset 72 this refuses; with 64 in both, the offset and its
    // place are simply taken from the header.
    if (*pOffset && **pOffset != *Offset)
      return Fail(*pHeader, Path,
                  "is " + std::to_string(*Offset) + ", " + FruAreaKey(Area) + ".offset " +
                      std::to_string(**pOffset) + ": give one of them");
    if (*pPresence == Presence::Absent)
      *pPresence = Presence::Given; /* an area placed by the header alone: kept, or refused */
    *pOffset = Offset;
    *pPlace = At(*pHeader, Path);
    return true;
  }

  bool ReadDocument(const Node &Root, Description *pDesc) {
    // valid, problems, problem_count, warnings, warning_count and run are accepted but not read.
    static const char *const KEYS[] = {
        "size",  "header",   "internal_use",  "chassis",  "board",         "product", "multirecord",
        "valid", "problems", "problem_count", "warnings", "warning_count", "run",     nullptr};
    std::map<std::string, const Node *> M;
    if (Root.kind != Node::Map)
      return Fail(Root, "", std::string("the description must be a mapping, not ") + KindOf(Root));
    if (!Members(Root, "", KEYS, &M))
      return false;
    if (M.count("size") != 0) {
      DWORD Size;
      pDesc->sizePlace = At(*M["size"], "size");
      if (!Unsigned(*M["size"], "size", 0xFFFF, &Size))
        return false;
      if (Size < FRU_HEADER_SIZE)
        return Fail(*M["size"], "size", "is " + M["size"]->text + ", less than the 8-byte header");
      pDesc->size = Size;
    }
    if (M.count("internal_use") != 0 && !ReadInternalUse(*M["internal_use"], &pDesc->internalUse))
      return false;
    // The loop and the index into info both rely on chassis, board and product having consecutive
    // numbers, so that chassis lands in slot 0.
    for (INT16 i = FRU_AREA_CHASSIS; i <= FRU_AREA_PRODUCT; i++)
      if (M.count(FruAreaKey(i)) != 0 &&
          !ReadInfoArea(*M[FruAreaKey(i)], i, &pDesc->info[i - FRU_AREA_CHASSIS]))
        return false;
    if (M.count("multirecord") != 0 && !ReadMultiRecord(*M["multirecord"], &pDesc->multiRecord))
      return false;
    // All null to begin with, so without a header SettleOffset returns at once for each area and
    // leaves it as it was read.
    const Node *Offsets[FRU_AREA_COUNT] = {nullptr};
    if (M.count("header") != 0 && !ReadHeader(*M["header"], pDesc, Offsets))
      return false;
    InternalUse &I = pDesc->internalUse;
    MultiRecord &R = pDesc->multiRecord;
    // Runs after every area has been read, since it compares the header with each area's presence
    // and own offset. Doing it earlier would let ReadInfoArea and its siblings overwrite the
    // settled result.
    if (!SettleOffset(Offsets[FRU_AREA_INTERNAL_USE], FRU_AREA_INTERNAL_USE, &I.presence, &I.offset,
                      &I.offsetPlace) ||
        !SettleOffset(Offsets[FRU_AREA_MULTIRECORD], FRU_AREA_MULTIRECORD, &R.presence, &R.offset,
                      &R.offsetPlace))
      return false;
    for (INT16 i = FRU_AREA_CHASSIS; i <= FRU_AREA_PRODUCT; i++) {
      InfoArea &A = pDesc->info[i - FRU_AREA_CHASSIS];
      if (!SettleOffset(Offsets[i], i, &A.presence, &A.offset, &A.offsetPlace))
        return false;
    }
    return true;
  }
};

// ---- Multirecord records ----

// The keys each decoded type takes, beside the ones every record has.
const char *const COMMON_RECORD_KEYS[] = {
    "offset",           "type",   "type_name",       "format_version",
    "end_of_list",      "length", "header_checksum", "data_checksum",
    "data_checksum_ok", "data",   "extra_data"};

// This table and those below end in nullptr, the mark at which ReadRecord stops. The common list
// above has no such end and is copied by its bounds instead.
const char *const POWER_KEYS[] = {"overall_capacity_w",
                                  "peak_va",
                                  "inrush_current_a",
                                  "inrush_interval_ms",
                                  "input1_low_10mv",
                                  "input1_high_10mv",
                                  "input2_low_10mv",
                                  "input2_high_10mv",
                                  "frequency_low_hz",
                                  "frequency_high_hz",
                                  "dropout_tolerance_ms",
                                  "predictive_fail",
                                  "power_factor_correction",
                                  "autoswitch",
                                  "hot_swap",
                                  "tachometer_polarity",
                                  "hold_up_time_s",
                                  "peak_wattage_w",
                                  "combined_voltage1",
                                  "combined_voltage2",
                                  "combined_wattage_w",
                                  "tachometer_threshold_rps",
                                  nullptr};
const char *const DC_OUTPUT_KEYS[] = {"output",
                                      "standby",
                                      "current_unit_ma",
                                      "nominal_10mv",
                                      "max_negative_deviation_10mv",
                                      "max_positive_deviation_10mv",
                                      "ripple_noise_mv",
                                      "min_current_ma",
                                      "max_current_ma",
                                      nullptr};
const char *const DC_LOAD_KEYS[] = {"output",           "current_unit_ma",  "nominal_10mv",
                                    "min_voltage_10mv", "max_voltage_10mv", "ripple_noise_mv",
                                    "min_current_ma",   "max_current_ma",   nullptr};
const char *const ACCESS_KEYS[] = {"subtype", "value", nullptr};
const char *const COMPAT_KEYS[] = {"manufacturer_id", "entity_id",       "compatibility_base",
                                   "code_start",      "code_range_mask", nullptr};
const char *const OEM_KEYS[] = {"manufacturer_id", "oem_data", nullptr};
// Holds the end mark alone, so loops over it stop at once and TypeKeys need not return null.
const char *const NO_KEYS[] = {nullptr};

const char *const *TypeKeys(BYTE Type) {
  if (Type == FRU_MR_POWER_SUPPLY)
    return POWER_KEYS;
  // FruIsDcRecord covers outputs and loads; the second test then separates them.
  if (FruIsDcRecord(Type))
    return FruIsDcOutput(Type) ? DC_OUTPUT_KEYS : DC_LOAD_KEYS;
  if (Type == FRU_MR_MANAGEMENT_ACCESS)
    return ACCESS_KEYS;
  if (Type == FRU_MR_BASE_COMPATIBILITY || Type == FRU_MR_EXTENDED_COMPATIBILITY)
    return COMPAT_KEYS;
  // Types from FRU_MR_OEM_FIRST up share the OEM keys. The remaining types have no keys of their
  // own and take just the common ones.
  return Type >= FRU_MR_OEM_FIRST ? OEM_KEYS : NO_KEYS;
}

// A record type by its number or its name ("DC output"; case and blanks ignored).
bool RecordTypeByName(const std::string &Name, BYTE *pType) {
  // OEM types are not searched, so they can be given by number only. The names go straight to
  // strcmp, so FruRecordTypeName must return a string for each number in this range.
  for (int t = 0; t < FRU_MR_OEM_FIRST; t++) {
    const char *pName = FruRecordTypeName((BYTE)t);
    // "reserved" is no type's own name; matching it would pick whichever number came first.
    if (strcmp(pName, "reserved") != 0 && SameWords(Name, pName)) {
      *pType = (BYTE)t;
      return true;
    }
  }
  return false;
}

bool Reader::ReadRecord(const Node &N, const std::string &Path, Record *pRecord) {
  pRecord->place = At(N, Path);
  if (N.kind != Node::Map)
    return Fail(N, Path, std::string("must be a mapping, not ") + KindOf(N));
  // The type is looked up ahead of Members because it determines which keys Members may accept.
  // ReadNode has refused duplicates, so at most one entry matches.
  const Node *pType = nullptr;
  for (size_t k = 0; k + 1 < N.items.size(); k += 2)
    if (N.items[k].text == "type")
      pType = &N.items[k + 1];
  if (pType == nullptr)
    return Fail(N, Path, "has no type");
  long long Number;
  // A quoted "2" is not an integer and is tried as a name.
  if (IntegerOf(*pType, &Number) != 0) {
    if (!Unsigned(*pType, Path + ".type", 255, &pRecord->type))
      return false;
  } else if (pType->kind != Node::Scalar || !RecordTypeByName(pType->text, &pRecord->type)) {
    return Fail(*pType, Path + ".type",
                "must be a record type's number (0 to 255) or name (\"DC output\")");
  }
  const char *const *Keys = TypeKeys(pRecord->type);
  std::vector<const char *> Known(std::begin(COMMON_RECORD_KEYS), std::end(COMMON_RECORD_KEYS));
  for (const char *const *p = Keys; *p != nullptr; p++)
    Known.push_back(*p);
  // Members walks the list up to a null pointer, so the end mark is added after both sets of keys.
  Known.push_back(nullptr);
  std::map<std::string, const Node *> M;
  if (!Members(N, Path, Known.data(), &M))
    return false;
  if (M.count("format_version") != 0) {
    // Checked and then dropped: the version is not stored in the record.
    BYTE Version;
    if (!Unsigned(*M["format_version"], Path + ".format_version", 15, &Version))
      return false;
    if (Version != 2)
      return Fail(*M["format_version"], Path + ".format_version",
                  "is " + M["format_version"]->text + "; a record's format version is 2");
  }
  // Only the form is checked; neither flag is kept in the record.
  for (const char *Key : {"end_of_list", "data_checksum_ok"})
    if (M.count(Key) != 0) {
      bool Flag;
      if (!BoolOf(*M[Key], &Flag))
        return Fail(*M[Key], Path + "." + Key,
                    std::string("must be true or false, not ") + KindOf(*M[Key]));
    }
  for (const char *Key : {"offset", "length", "header_checksum", "data_checksum"})
    if (M.count(Key) != 0) {
      DWORD Ignored; /* what the tool makes itself: said by --json, not taken */
      if (!Unsigned(*M[Key], Path + "." + Key, 0xFFFF, &Ignored))
        return false;
    }
  // Left empty when the key is absent, which LayOutRecord tells apart from bytes given. Each is
  // limited to 255 bytes by itself; their sum is not looked at here.
  std::optional<std::vector<BYTE>> Data, Extra;
  if (M.count("data") != 0) {
    std::vector<BYTE> Bytes;
    if (!Hex(*M["data"], Path + ".data", 255, &Bytes))
      return false;
    Data = Bytes;
  }
  if (M.count("extra_data") != 0) {
    std::vector<BYTE> Bytes;
    if (!Hex(*M["extra_data"], Path + ".extra_data", 255, &Bytes))
      return false;
    Extra = Bytes;
  }
  // The record's own keys, as numbers, flags and bytes for the layout.
  RecordKeys Given;
  // Walks the type's own keys only, as the common ones have been dealt with above.
  for (const char *const *p = Keys; *p != nullptr; p++) {
    if (M.count(*p) == 0)
      continue;
    const Node &V = *M[*p];
    std::string KeyPath = Path + "." + *p;
    RecordValue Value;
    Value.place = At(V, KeyPath);
    bool Flag;
    long long Number;
    // The kind follows from how the value is written: true is a flag, a plain 12 a number, a
    // quoted "12" a string. Whether the key takes that kind is not judged here.
    if (BoolOf(V, &Flag)) {
      Value.kind = RecordValue::Flag;
      Value.number = Flag ? 1 : 0;
    } else if (IntegerOf(V, &Number) == 1) {
      Value.kind = RecordValue::Number;
      Value.number = Number;
    } else if (V.kind == Node::Scalar && !IsNull(V)) {
      Value.kind = RecordValue::Text;
      Value.text = V.text;
    } else {
      return Fail(V, KeyPath,
                  std::string("must be a number, a flag or a string, not ") + KindOf(V));
    }
    Given[*p] = Value;
  }
  RecordError Why;
  if (!LayOutRecord(pRecord->type, Given, Data, Extra, &pRecord->data, &Why)) {
    // An empty path means the fault is not tied to one key, so the record's own position is
    // reported.
    const Place &P = Why.place.path.empty() ? pRecord->place : Why.place;
    error->place = P;
    error->text = Why.text;
    return false;
  }
  return true;
}

} // namespace

// Clears both results first; ReadTree needs the error's text empty to tell parser errors from
// refusals. After false, *pOut may be partly filled and is not to be used.
bool DescriptionRead(const char *Text, size_t Length, Description *pOut, Error *pError) {
  *pOut = Description();
  *pError = Error();
  // Has to outlive ReadDocument, whose maps point into it. What the description keeps has been
  // copied out, so the tree can go on return.
  Node Root;
  if (!ReadTree(Text, Length, &Root, pError))
    return false;
  Reader R{pError};
  return R.ReadDocument(Root, pOut);
}

} // namespace description

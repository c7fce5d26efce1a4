#pragma once
// The text of a document read from bytes: UTF-8 as it stands, or a document in another encoding
// that the XML reader knows (UTF-16 with or without its byte-order mark, ISO-8859-1, US-ASCII)
// turned into UTF-8, so every reader after it sees one encoding.

#include <string>

namespace tarnel {

// The bytes as UTF-8 text. A UTF-16 text (byte-order mark, or "<?" in UTF-16) and a text whose
// XML declaration names ISO-8859-1 or US-ASCII are converted, and their declaration's encoding
// becomes "UTF-8" so the text stays true to itself; any other text must be UTF-8 and comes back
// unchanged. Throws TarnelError: "stream did not contain valid UTF-8", "stream did not contain
// valid {encoding}" for bytes the declared encoding cannot hold, or "unsupported encoding
// '{name}' (UTF-8, UTF-16, ISO-8859-1 and US-ASCII are read)".
std::string decode_document_text(std::string bytes);

}  // namespace tarnel

#include "serialization/SceneSerializer.h"

#include "serialization/LoadContext.h"
#include "serialization/MemoryInputBuffer.h"
#include "serialization/SaveContext.h"
#include "serialization/SceneRecords.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>

// The registrations live in the record units, which a static library would otherwise drop.
CEREAL_FORCE_DYNAMIC_INIT(scene_records)
CEREAL_FORCE_DYNAMIC_INIT(element_records)
CEREAL_FORCE_DYNAMIC_INIT(layer_records)
CEREAL_FORCE_DYNAMIC_INIT(guide_records)
CEREAL_FORCE_DYNAMIC_INIT(control_records)

namespace LibVellum {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A valid JSON zero with a fraction of more than one digit or an exponent: "0.000", "-0e-30".
bool isSpelledOutZero(std::string_view token)
{
    std::size_t i = token.starts_with('-') ? 1 : 0;
    if (token.substr(i, 1) != "0")
        return false;
    ++i;
    bool spelledOut = false;
    if (i < token.size() && token[i] == '.') {
        const std::size_t first = ++i;
        while (i < token.size() && token[i] == '0')
            ++i;
        if (i == first || (i < token.size() && isDigit(token[i])))
            return false;
        spelledOut = i - first > 1;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        const std::size_t first = i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
        if (i == first)
            return false;
        spelledOut = true;
    }
    return spelledOut && i == token.size();
}

// What the scan of JSON text makes of a byte outside strings. The bytes a number is made of
// come last, so that one comparison tells whether a byte continues a number.
enum class ByteKind : unsigned char { Other, Quote, Open, Close, NumberPart, NumberStart };

constexpr std::array<ByteKind, 256> ByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (char c = '0'; c <= '9'; ++c)
        kinds[static_cast<unsigned char>(c)] = ByteKind::NumberStart;
    kinds['-'] = ByteKind::NumberStart;
    for (const char c : {'+', '.', 'e', 'E'})
        kinds[static_cast<unsigned char>(c)] = ByteKind::NumberPart;
    kinds['"'] = ByteKind::Quote;
    kinds['['] = kinds['{'] = ByteKind::Open;
    kinds[']'] = kinds['}'] = ByteKind::Close;
    return kinds;
}();

ByteKind kindOf(char c)
{
    return ByteKinds[static_cast<unsigned char>(c)];
}

// Where the run of spaces from `from` on ends. Pretty-printed text is mostly indentation, so
// the run is passed over eight bytes at a time.
std::size_t spacesEnd(std::string_view text, std::size_t from)
{
    constexpr std::uint64_t EightSpaces = 0x2020202020202020;
    std::size_t i = from;
    for (std::uint64_t word; i + sizeof word <= text.size(); i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word != EightSpaces)
            break;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// Where the string whose contents start at `from` ends: just past its closing quote, or at the
// end of the text when it is never closed.
std::size_t stringEnd(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            return i + 1;
        if (text[i] == '\\')
            ++i;
    }
    return text.size();
}

// Readies JSON text for the parser. Text whose arrays and objects nest deeper than the limit
// fails before the parser's recursion sees it; unbalanced text is left to the parser. And the
// parser's full-precision path turns a zero with a small exponent ("0e-30", or more than 22
// zeros after the point) into a tiny number that is not zero, so such zeros are rewritten as
// "0.0", keeping their sign. Brackets and digits inside strings do not count.
void prepareJsonText(std::string &text)
{
    std::string rewritten;
    std::size_t copied = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        switch (kindOf(text[i])) {
        case ByteKind::Other:
        case ByteKind::NumberPart:
            i = spacesEnd(text, i + 1);
            break;
        case ByteKind::Quote:
            i = stringEnd(text, i + 1);
            break;
        case ByteKind::Open:
            if (++depth > SceneSerializer::MaximumJsonDepth) {
                throw cereal::Exception("JSON nested deeper than "
                                        + std::to_string(SceneSerializer::MaximumJsonDepth));
            }
            ++i;
            break;
        case ByteKind::Close:
            --depth;
            ++i;
            break;
        case ByteKind::NumberStart: {
            std::size_t end = i + 1;
            while (end < text.size() && kindOf(text[end]) >= ByteKind::NumberPart)
                ++end;
            if (isSpelledOutZero(std::string_view(text).substr(i, end - i))) {
                rewritten.append(text, copied, i - copied);
                rewritten += text[i] == '-' ? "-0.0" : "0.0";
                copied = end;
            }
            i = end;
            break;
        }
        }
    }
    if (copied > 0) {
        rewritten.append(text, copied);
        text.swap(rewritten);
    }
}

// The rest of the stream, read whole with one sized read where the stream can tell how much is
// left (a memory stream or a file always can), in doubling chunks where it cannot.
std::string remainingBytes(std::istream &input)
{
    using Traits = std::istream::traits_type;
    std::string bytes;
    std::streambuf *const buffer = input.rdbuf();
    if (!buffer)
        return bytes;
    const std::streampos start = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (start != std::streampos(-1)) {
        const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
        if (buffer->pubseekpos(start, std::ios::in) == start && end > start)
            bytes.resize(std::size_t(end - start));
    }
    constexpr std::size_t MinimumChunk = 64 * 1024;
    std::size_t filled = 0;
    for (;;) {
        filled += std::size_t(buffer->sgetn(bytes.data() + filled, std::streamsize(bytes.size() - filled)));
        if (filled < bytes.size() || Traits::eq_int_type(buffer->sgetc(), Traits::eof()))
            break;
        bytes.resize(std::max(2 * bytes.size(), MinimumChunk));
    }
    bytes.resize(filled);
    return bytes;
}

// cereal reports its own failures as cereal::Exception; whatever else a record or an
// allocation throws is turned into one, so that a load fails one way only.
template <typename Load>
std::shared_ptr<Scene> guardedLoad(Load &&load)
{
    try {
        return load();
    } catch (const cereal::Exception &) {
        throw;
    } catch (const std::exception &error) {
        throw cereal::Exception(error.what());
    }
}

std::shared_ptr<Scene> loadJsonText(std::string text, const CaseFolders &folders)
{
    prepareJsonText(text);
    std::istringstream stream(std::move(text));
    LoadContext context(nullptr, -1, folders);
    std::shared_ptr<Scene> scene;
    {
        cereal::JSONInputArchive archive(stream);
        archive(scene);
    }
    return scene;
}

std::shared_ptr<Scene> loadBinaryBytes(std::string_view bytes, const CaseFolders &folders)
{
    MemoryInputBuffer buffer(bytes);
    std::istream stream(&buffer);
    // The size bounds every stored count.
    LoadContext context(&stream, std::int64_t(bytes.size()), folders);
    std::shared_ptr<Scene> scene;
    {
        cereal::PortableBinaryInputArchive archive(stream);
        archive(scene);
    }
    return scene;
}

} // namespace

std::shared_ptr<Scene> SceneSerializer::loadSceneJson(std::istream &input, const CaseFolders &folders)
{
    return guardedLoad([&input, &folders] { return loadJsonText(remainingBytes(input), folders); });
}

std::shared_ptr<Scene> SceneSerializer::loadSceneBinary(std::istream &input, const CaseFolders &folders)
{
    return guardedLoad([&input, &folders] {
        // Read whole first, so that the input's size is known.
        const std::string bytes = remainingBytes(input);
        return loadBinaryBytes(bytes, folders);
    });
}

std::shared_ptr<Scene> SceneSerializer::loadSceneJson(std::string_view bytes, const CaseFolders &folders)
{
    return guardedLoad([bytes, &folders] { return loadJsonText(std::string(bytes), folders); });
}

std::shared_ptr<Scene> SceneSerializer::loadSceneBinary(std::string_view bytes, const CaseFolders &folders)
{
    return guardedLoad([bytes, &folders] { return loadBinaryBytes(bytes, folders); });
}

bool SceneSerializer::saveSceneJson(const std::shared_ptr<Scene> &scene, std::ostream &output,
                                    const CaseFolders &folders)
{
    const SaveContext context(folders);
    {
        const cereal::JSONOutputArchive::Options options(
            324, cereal::JSONOutputArchive::Options::IndentChar::space, 4);
        cereal::JSONOutputArchive archive(output, options);
        archive(cereal::make_nvp("theScene", scene));
    }
    return true;
}

bool SceneSerializer::saveSceneBinary(const std::shared_ptr<Scene> &scene, std::ostream &output,
                                      const CaseFolders &folders)
{
    const SaveContext context(folders);
    {
        cereal::PortableBinaryOutputArchive archive(output);
        archive(scene);
    }
    output.flush();
    return true;
}

} // namespace LibVellum

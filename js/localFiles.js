.pragma library

// Between the file URLs that the controllers and the settings keep and the paths that a user
// reads and types, as the program's file dialogs show them.

// The path of a local file URL, its escaped characters decoded; any other text is taken as a
// path already. A "%" that escapes nothing stays itself: earlier releases kept paths in URLs
// unescaped.
function localPath(url) {
    const text = String(url);
    if (!text.startsWith("file:"))
        return text;
    return text.replace(/^file:(\/\/[^\/]*)?/, "").replace(/(%[0-9A-Fa-f]{2})+/g, escaped => {
        try {
            return decodeURIComponent(escaped);
        } catch (notText) {
            return escaped;
        }
    });
}

// The file URL of a local path, with every character escaped that would end or change its path.
function fileUrl(path) {
    return "file://" + String(path).split("/").map(encodeURIComponent).join("/");
}

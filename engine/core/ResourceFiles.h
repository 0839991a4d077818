#pragma once
// The desktop host's side of resource extraction: writing one embedded file under the game's
// writable directory, and removing the resource directory before a fresh extraction.
//
//   bool saveResourceFile(writableRoot, name, base64Payload, bucket, kind)
//       Decodes the payload and writes it, creating the sub-directories of `name`:
//         kind "resolution"  -> writableRoot + "Resources/" + bucket + "/" + name
//         kind "snd", "font" -> writableRoot + "Resources/" + name
//       Refused (false, nothing written): an empty name or bucket, a name or bucket that is
//       absolute, holds a ".." or "." component, a backslash or a NUL byte, an unknown kind, an
//       empty writable root, and a payload that is not well-formed Base64. The bytes go to a
//       temporary file beside the target that is renamed over it once complete, so a process
//       killed mid-write never leaves a partial file under the final name.
//
//   bool removeResourceDirectory(writableRoot, path)
//       Removes `path` (absolute, or relative to writableRoot) with everything in it. Only a
//       path strictly inside writableRoot is touched, and symbolic links are not followed out of
//       it; anything else is refused. True when nothing is left at `path` afterwards.
//
//   std::string resourceFilePath(writableRoot, name, bucket, kind)
//       Where saveResourceFile puts that file; empty when it would refuse the arguments.
//
// writableRoot is the engine's writable path (it ends with "/"; one is added when missing).

#include <string>
#include <string_view>

namespace engine {

bool saveResourceFile(const std::string& writableRoot, const std::string& name,
                      std::string_view base64Payload, const std::string& bucket,
                      const std::string& kind);

bool removeResourceDirectory(const std::string& writableRoot, const std::string& path);

std::string resourceFilePath(const std::string& writableRoot, const std::string& name,
                             const std::string& bucket, const std::string& kind);

// True for a relative name made only of ordinary components ("baraja/oros1.png").
bool isSafeRelativeName(std::string_view name);

}  // namespace engine

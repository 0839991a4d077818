#pragma once
// The engine's process-wide objects, made in this order by the constructor and destroyed in the
// reverse one: FileUtils (file access), the Director (scene stack, services, the settings store it
// holds), TextureCache (picture sizes, read through FileUtils). Before anything is destroyed the
// Director ends every scene, so no node outlives the services it is registered with.
//
// One owner at a time, for the life of a program (the application's ProcessObjects holds one;
// tests of the engine alone hold one in their main).

#include <memory>

namespace engine {

class Director;
class FileUtils;
class TextureCache;

class EngineObjects {
  public:
    EngineObjects();
    ~EngineObjects();
    EngineObjects(const EngineObjects&) = delete;
    EngineObjects& operator=(const EngineObjects&) = delete;

    Director& director() const { return *director_; }
    FileUtils& files() const { return *files_; }
    TextureCache& textures() const { return *textures_; }

  private:
    std::unique_ptr<FileUtils> files_;
    std::unique_ptr<Director> director_;
    std::unique_ptr<TextureCache> textures_;
};

}  // namespace engine

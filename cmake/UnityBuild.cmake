# Unity builds: most of a clean build is the same heavy headers (the standard library, fmt,
# nlohmann/json, glm, gtest) parsed again for every source file, so each target compiles its
# sources a few at a time in one translation unit instead (CMake's UNITY_BUILD). On by default;
# -DCMAKE_UNITY_BUILD=OFF builds one file at a time as before (no source needs it either way).
#
# A source stays out of the batches when it cannot share a translation unit: a helper in an
# anonymous namespace with the same name as another file's, or a file that defines a library's
# implementation macro (stb) that would leak into the files after it. The list below was found
# by building each target as one single batch (-DCMAKE_UNITY_BUILD_BATCH_SIZE=0), which shows
# every clash in the target at once, not only those inside today's batches. When a new file
# clashes ("redefinition of ... {anonymous}::...", "reference to ... is ambiguous"), add it here;
# likewise a file whose local name only shadows another file's (-Wshadow), so that the batches
# warn of nothing the file-at-a-time build does not.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile each target's sources in batches (unity build)")
endif()
# Eight files a batch: a batch still compiles in seconds and a one-file edit rebuilds only its
# batch, while a two-core clean build parses the headers an eighth as often.
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per unity batch (0: the whole target)")
endif()

set(TUBULAR_UNITY_ALONE
  # stb's implementation macros
  src/render/Font.cpp
  src/render/TextureFile.cpp
  # helpers whose names other files of the same target use too
  src/bot/CubePlanner.cpp
  src/bot/MarblePlanner.cpp
  src/bot/VoxelAimPlanner.cpp
  src/engine/PrefsStore.cpp
  src/engine/RoutineRunner.cpp
  src/engine/Sound.cpp
  src/engine/SoundSynth.cpp
  src/engine/TemplateLibrary.cpp
  src/engine/TemplateWriter.cpp
  src/engine/TweenManager.cpp
  src/game/flow/LevelMap.cpp
  src/game/skate/AISkateController.cpp
  src/game/spline_skater/PlayerController2.cpp
  src/game/voxel/SkateLauncher.cpp
  src/game/voxel/VoxelObjectComponent.cpp
  src/game/voxel/Voxelizer.cpp
  src/physics/Physics2D.cpp
  src/physics/Rigidbody.cpp
  src/physics/internal/PhysicsScene2D.cpp
  src/render/Renderer.cpp
  tests/e2e/CubePlannerTest.cpp
  tests/e2e/SummaryLineTest.cpp
  tests/engine/TimerTest.cpp
  tests/engine/TweenTest.cpp
  tests/engine/WorldTest.cpp
  tests/game/LevelLoaderTest.cpp
  tests/game/LevelMapTests.cpp
  tests/game/MessageBusTest.cpp
  tests/game/cube/AICubeControllerTests.cpp
  tests/game/cube/CubeLevelCheckerTests.cpp
  tests/game/marble/MarbleLevelCheckerTests.cpp
  tests/game/spline_skater/PlayerController2Tests.cpp
  tests/game/voxel/LauncherTests.cpp
  tests/game/voxel/LooseVoxelsTests.cpp
  tests/game/voxel/ProjectileImpactTests.cpp
  tests/render/StaticBatchTest.cpp
  tests/render/ThemedLevelPicturesTest.cpp
  bench/voxel/VoxelTargetBench.cpp
)

# Marks the listed sources of a target (defined in any folder) to compile on their own.
function(tubular_unity_exclusions target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_src ${_srcs})
    cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _abs)
    cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE _rel)
    if(_rel IN_LIST TUBULAR_UNITY_ALONE)
      set_source_files_properties("${_abs}" TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

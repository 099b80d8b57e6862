# The driver: command line, rule registry and loading, exact pass and findings, with the
# built-in rule packs compiled in. Included by src/check/CMakeLists.txt.
set(driver_dir ${CMAKE_CURRENT_LIST_DIR})

file(GLOB_RECURSE rule_resources RELATIVE ${PROJECT_SOURCE_DIR}/resources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/resources/*)
list(SORT rule_resources)
tolvane_add_resources(tolvane_resources NAMESPACE tolvane::check::resources
  BASE ${PROJECT_SOURCE_DIR}/resources FILES ${rule_resources})

tolvane_library(tolvane_driver
  SOURCES
    ${driver_dir}/CallTriage.cpp
    ${driver_dir}/CommandLine.cpp
    ${driver_dir}/ComponentRegistry.cpp
    ${driver_dir}/CortexPass.cpp
    ${driver_dir}/CortexTrain.cpp
    ${driver_dir}/EventEmitterPass.cpp
    ${driver_dir}/ExactPass.cpp
    ${driver_dir}/Findings.cpp
    ${driver_dir}/HeuristicPass.cpp
    ${driver_dir}/LearnPass.cpp
    ${driver_dir}/LocationKey.cpp
    ${driver_dir}/Main.cpp
    ${driver_dir}/MemberChains.cpp
    ${driver_dir}/RuleFileName.cpp
    ${driver_dir}/RuleLoader.cpp
    ${driver_dir}/RuleSources.cpp
    ${driver_dir}/YamlTree.cpp
    ${driver_dir}/YamlValues.cpp
  DEPS tolvane_platform tolvane_violations tolvane_extractors tolvane_resources yaml-cpp CLI11::CLI11)
foreach(dep tolvane_managers tolvane_vsa tolvane_classifier tolvane_cortex)
  if(TARGET ${dep})
    target_link_libraries(tolvane_driver PUBLIC ${dep})
  endif()
endforeach()
# The JavaScript and TypeScript extractors re-enter the exact pass (their export bridge).
target_link_libraries(tolvane_extractors PUBLIC tolvane_driver)
# The libraries of this cycle reach each other several times over; repeat them enough on link lines.
foreach(lib tolvane_extractors tolvane_driver tolvane_classifier tolvane_cortex)
  if(TARGET ${lib})
    set_property(TARGET ${lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  endif()
endforeach()

add_executable(tolvane-check ${driver_dir}/main.cpp)
target_link_libraries(tolvane-check PRIVATE tolvane_driver Threads::Threads tolvane_warnings PkgConfig::JEMALLOC
                      tolvane_runtime_calls)
set_target_properties(tolvane-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

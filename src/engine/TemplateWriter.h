#pragma once
// Writes object trees back to the content format (docs/content-format.md), through each
// component's one field description, so that what the reader builds from the written file is
// the tree that was written: authoring tools load a template, change it and save it.
//
// What is written: name, tag, layer (by name when the layer has one), the active flag and the
// local pose where they differ from the defaults; every component with the fields that differ
// from a new component of its type; the children. References to objects of the tree are
// written as paths below the written root ("." the root itself), references to template roots
// as {"template": "Name"}, assets by name.
//
// Copies of small templates stay copies: an object without children of its own whose name is
// that of a template without children, and whose components are that template's (by type, in
// order), is written as {"instance": "Name", ...} with only its differences (pose, tag, layer,
// active, changed fields as "Type": {...} or "Type[1]": {...}). That keeps a creature of
// thousands of voxel pieces a file of one short line a voxel.
//
// What cannot be written is listed in the warnings and written as null (a reference to an
// object outside the tree, an asset that was never registered under its name, such as a mesh
// built at run time), so that a caller can refuse to save a file that would not read back.

#include "engine/ContentJson.h"

#include <map>
#include <string>
#include <vector>

namespace tb {

class GameObject;
class TemplateLibrary;

class TemplateWriter {
 public:
  /// `templates` (may be null) is where instances are looked for and where references to
  /// template roots are named from.
  explicit TemplateWriter(const TemplateLibrary* templates = nullptr) : _templates(templates) {}

  /// The template file's JSON: {"template": `name`, "root": the tree of `root`}.
  Json TemplateJson(const GameObject& root, const std::string& name);
  /// One object and its subtree, with references written relative to `scope`.
  Json ObjectJson(const GameObject& object, const GameObject& scope);

  /// What could not be written faithfully, one line each ("Rider/Board: MeshFilter.Mesh: ...").
  const std::vector<std::string>& Warnings() const { return _warnings; }

 private:
  Json ComponentJson(const class Component& component, const GameObject& scope, const std::string& where);
  Json InstanceJson(const GameObject& object, const GameObject& piece, const GameObject& scope, bool& ok);
  const Json& DefaultsOf(const std::string& type);

  const TemplateLibrary* _templates;
  std::vector<std::string> _warnings;
  std::map<std::string, Json> _defaults;  // fields of a new component, by type (references stay put)
};

}  // namespace tb

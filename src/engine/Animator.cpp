// PLACEHOLDER: replaced by the implementation
#include "engine/Animator.h"
namespace tb {
void Animator::VisitFields(FieldVisitor&) {}
void Animator::SetBool(std::string_view, bool) {}
bool Animator::GetBool(std::string_view) const { return false; }
void Animator::OnCreate() {}
void Animator::OnUpdate() {}
}  // namespace tb

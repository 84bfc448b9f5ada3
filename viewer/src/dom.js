// Makes an element with these properties at the end of parent.
export function element(tag, attributes = {}, parent = document.body) {
  const made = Object.assign(document.createElement(tag), attributes);
  parent.appendChild(made);
  return made;
}

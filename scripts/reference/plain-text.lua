-- Turns the pages in docs/ into the plain text of the Windows guide: links keep only their text,
-- since the guide travels without the pages they lead to.
function Link(el)
  return el.content
end

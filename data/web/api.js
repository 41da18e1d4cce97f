// Requests to the server: JSON in and out, the session's CSRF token on every
// change. The session itself travels in an HttpOnly cookie the page never sees.

let csrf = "";

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function setToken(token) {
  csrf = token || "";
}

async function send(method, path, body, isForm) {
  const headers = {};
  if (method !== "GET") headers["X-CSRF-Token"] = csrf;
  if (body !== undefined && !isForm) headers["Content-Type"] = "application/json";
  const res = await fetch(path, {
    method,
    headers,
    body: body === undefined ? undefined : isForm ? body : JSON.stringify(body),
    credentials: "same-origin",
  });
  let data = {};
  try {
    data = await res.json();
  } catch {
    data = {};
  }
  if (!res.ok) throw new ApiError(res.status, data.error || `${res.status}`);
  return data;
}

export const get = (path) => send("GET", path);
export const post = (path, body) => send("POST", path, body === undefined ? {} : body);
export const del = (path) => send("DELETE", path);
export const upload = (path, form) => send("POST", path, form, true);
